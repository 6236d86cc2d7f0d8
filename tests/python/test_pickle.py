"""Every way an envelope is copied or restored (copy, deepcopy, pickle at each
protocol, the binary format), for every class of the catalogue, and what a
restore checks."""

import copy
import copyreg
import pickle
import struct

import numpy as np
import pytest

import vandrel
from testkit.catalogue import BY_NAME, FREE_CODE, ROWS, case_ids, cases, every_object


def make(name):
    """The catalogue's small object of the named class."""
    return BY_NAME[name].make()


def decoded(env, wc):
    if type(env) is vandrel.MixExp:
        return None  # a lone carrier is only ever sampled inside an EnvMix
    return vandrel.decode_envelope(env, wc)


# Every way an object is copied or restored.
PATHS = {
    "copy": copy.copy,
    "copy method": lambda env: env.copy(),
    "deepcopy": copy.deepcopy,
    "pickle": lambda env: pickle.loads(pickle.dumps(env)),
    **{f"protocol {p}": (lambda env, p=p: pickle.loads(pickle.dumps(env, protocol=p)))
       for p in range(6)},
    "serialization": lambda env: vandrel.deserialization(vandrel.serialization(env)),
}
CASES = cases(ROWS)


@pytest.mark.parametrize("row,label,args", CASES, ids=case_ids(CASES))
@pytest.mark.parametrize("how", list(PATHS))
def test_round_trip(row, label, args, how, wc):
    env = row.make(args)
    back = PATHS[how](env)
    assert type(back) is type(env) is row.cls
    assert back is not env
    assert repr(back) == repr(env)
    assert (back.start(), back.end(), back.is_complex()) == (env.start(), env.end(), env.is_complex())
    assert vandrel.serialization(back) == vandrel.serialization(env)
    a, b = decoded(env, wc), decoded(back, wc)
    if a is not None:
        assert a[0] == b[0]
        np.testing.assert_array_equal(a[1], b[1])


@pytest.mark.parametrize("row", ROWS, ids=lambda row: row.name)
def test_getstate_is_the_serialization(row):
    env = row.make()
    assert env.__getstate__() == vandrel.serialization(env)


def test_restored_sum_is_usable_and_independent(wc):
    g = vandrel.Gaussian(0.001, 0.0001, 0.8)
    s = g + g
    c = copy.deepcopy(s)
    # Extending the copy in place leaves the original as it was.
    c += vandrel.Gaussian(0.003, 0.0001, 1.0)
    assert repr(s) == "EnvSum(Gaussian, Gaussian)"
    assert repr(c) == "EnvSum(Gaussian, Gaussian, Gaussian)"
    assert copy.copy(s) is not s


NAMES = {"RealEnvProd": "EnvProd<REAL>", "COMPLEXEnvProd": "EnvProd<COMPLEX>"}


@pytest.mark.parametrize("target, source", [
    ("Gaussian", "EnvSum"),
    ("COMPLEXEnvProd", "RealEnvProd"),
    ("RealEnvProd", "COMPLEXEnvProd"),
    ("EnvSum", "EnvShift"),
    ("EnvShift", "Gaussian"),
    ("EnvMix", "MixExp"),
    ("MixExp", "EnvMix"),
])
def test_setstate_checks_the_class(target, source):
    cls = getattr(vandrel, target)
    obj = cls.__new__(cls)
    with pytest.raises(RuntimeError) as e:
        obj.__setstate__(vandrel.serialization(make(source)))
    assert str(e.value) == "Pickle deserialization failed: expected " + NAMES.get(target, target)


def test_setstate_refuses_other_states():
    obj = vandrel.Gaussian.__new__(vandrel.Gaussian)
    with pytest.raises(TypeError):
        obj.__setstate__(bytearray(vandrel.serialization(make("Gaussian"))))
    with pytest.raises(RuntimeError, match="Unknown envelope type."):
        obj.__setstate__(struct.pack("<Q", 1) + bytes([FREE_CODE]))
    # After failed restores the object is still uninitialised, so a good
    # state initialises it.
    obj.__setstate__(vandrel.serialization(make("Gaussian")))
    assert repr(obj) == "Gaussian"


def test_cache_and_base_classes_do_not_pickle():
    for cls in (vandrel.WaveCache, vandrel.AbstractEnvelope, vandrel.Envelope):
        assert "__setstate__" not in cls.__dict__
    with pytest.raises(TypeError):
        pickle.dumps(vandrel.WaveCache(1e-5))


@pytest.mark.parametrize("protocol", range(6))
def test_envelopes_in_containers_pickle_at_every_protocol(protocol):
    envs = every_object()
    back = pickle.loads(pickle.dumps({"train": envs, "first": envs[0]}, protocol=protocol))
    assert [type(e) for e in back["train"]] == [type(e) for e in envs]
    assert [vandrel.serialization(e) for e in back["train"]] == \
        [vandrel.serialization(e) for e in envs]


# Written by pickle.dumps(Gaussian(0.0, 1.0, 1.0), protocol=2) and
# pickle.dumps(Gaussian(0.0, 1.0, 1.0) + Rect(1, 2, 3), protocol=4): pickles
# stored at protocols 2 and up keep loading and keep being written the same.
STORED = {
    2: b"\x80\x02cvandrel\nGaussian\nq\x00)\x81q\x01c_codecs\nencode\nq\x02X\x1f\x00\x00\x00"
       b"\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
       b"\x00\x00\x00\xc3\xb0?\x00\x00\xc2\x80?q\x03X\x06\x00\x00\x00latin1q\x04\x86q\x05Rq\x06b.",
    4: b"\x80\x04\x95`\x00\x00\x00\x00\x00\x00\x00\x8c\x07vandrel\x94\x8c\x06E"
       b"nvSum\x94\x93\x94)\x81\x94CC\x03\x00\x00\x00\x00\x00\x00\x00\x0e\x02\x00"
       b"\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xf0?\x00"
       b"\x00\x80?\x04\x00\x00\x00\x00\x00\x00\xf0?\x00\x00\x00\x00\x00\x00\x00@\x00\x00@@"
       b"\x01\x00\x00\x00\x02\x00\x00\x00\x94b.",
}


@pytest.mark.parametrize("protocol", sorted(STORED))
def test_stored_pickles_load_and_are_written_alike(protocol):
    env = pickle.loads(STORED[protocol])
    assert pickle.dumps(env, protocol=protocol) == STORED[protocol]


def test_low_protocols_rebuild_through_deserialization():
    env = make("EnvSum")
    for protocol in (0, 1):
        rebuild, args = env.__reduce_ex__(protocol)
        assert rebuild is vandrel.deserialization and args == (vandrel.serialization(env),)
    # From protocol 2 on the reduction is the default one, through __getstate__.
    assert env.__reduce_ex__(2)[0] is copyreg.__newobj__


@pytest.mark.parametrize("protocol", range(6))
def test_cache_refuses_every_protocol(protocol):
    with pytest.raises(TypeError, match="cannot pickle 'vandrel.WaveCache' object"):
        pickle.dumps([vandrel.WaveCache(1e-5)], protocol=protocol)
