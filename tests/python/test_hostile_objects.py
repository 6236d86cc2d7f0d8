"""Hostile use of the Python objects: pickles with bad states, a live object
initialised again, and objects whose native part was never built. The
uninitialised objects are used in a child process, so that a crash shows
as a failing test (see hostile_support).
"""
import copyreg
import pickle

import pytest

import vandrel

# The shared helpers assert too; rewritten like a test's, their asserts
# show the values that differ.
pytest.register_assert_rewrite("hostile_support")
from hostile_support import attempt, every_class, run_child  # noqa: E402
from testkit.catalogue import FREE_CODE, ROWS  # noqa: E402


class Crafted:
    """Pickles as an object of class `cls` whose state is `state`, the way a
    pickle made elsewhere (or tampered with) would arrive."""

    def __init__(self, cls, state):
        self.cls, self.state = cls, state

    @property
    def __class__(self):
        return self.cls

    def __reduce_ex__(self, protocol):
        return copyreg.__newobj__, (self.cls,), self.state


def test_unpickling_bad_states():
    g = vandrel.Gaussian(0.001, 0.0001, 0.8)
    good = vandrel.serialization(g)
    for cls in {type(e) for e in every_class()}:
        for state, exc in [(good[:-1], RuntimeError), (b"", RuntimeError),
                           (b"\x01" + bytes(7) + bytes([FREE_CODE]), RuntimeError),
                           ("text", TypeError), (12, TypeError),
                           (bytearray(good), TypeError)]:
            with pytest.raises(exc):
                pickle.loads(pickle.dumps(Crafted(cls, state)))
        if cls is not vandrel.Gaussian:
            with pytest.raises(RuntimeError, match="^Pickle deserialization failed: expected "):
                pickle.loads(pickle.dumps(Crafted(cls, good)))


def test_reinitialising_a_live_object_changes_nothing():
    g = vandrel.Gaussian(0.001, 0.0001, 0.8)
    s = g + g
    before = (vandrel.serialization(g), vandrel.serialization(s))
    for call in (lambda: g.__setstate__(vandrel.serialization(vandrel.Gaussian(5.0, 1.0, 1.0))),
                 lambda: g.__init__(5.0, 1.0, 1.0),
                 lambda: s.__setstate__(vandrel.serialization(g))):
        attempt(call)
        assert (vandrel.serialization(g), vandrel.serialization(s)) == before


UNINITIALISED = """
    import pickle, copy, sys
    import vandrel
    cls = getattr(vandrel, sys.argv[1])
    g = vandrel.Gaussian(0.001, 0.0001, 1.0)
    wc = vandrel.WaveCache(1e-5)
    calls = {
        "start": lambda n: n.start(), "end": lambda n: n.end(), "is_complex": lambda n: n.is_complex(),
        "repr": repr, "copy": lambda n: n.copy(), "__copy__": copy.copy, "add": lambda n: n + g,
        "radd": lambda n: g + n, "add0": lambda n: n + 0, "iadd": lambda n: n.__iadd__(g),
        "mul": lambda n: n * 2.0, "cmul": lambda n: n * 1j, "shift": lambda n: n >> 1.0,
        "getstate": lambda n: n.__getstate__(), "pickle": pickle.dumps,
        "serialization": vandrel.serialization, "decode": lambda n: vandrel.decode_envelope(n, wc),
        "mix": lambda n: vandrel.mix(n, 1.0, 0.0, True), "align": lambda n: vandrel.align(n, [0.0]),
        "split": lambda n: vandrel.split(n, [0.0], [1.0]),
        "cache-decode": lambda n: vandrel.decode_envelope(g, vandrel.WaveCache.__new__(vandrel.WaveCache)),
        "cache-repr": lambda n: repr(vandrel.WaveCache.__new__(vandrel.WaveCache)),
        "cache-resolution": lambda n: vandrel.WaveCache.__new__(vandrel.WaveCache).resolution(),
    }
    for name, call in calls.items():
        print(name, end=" ", flush=True)
        try:
            call(cls.__new__(cls))
        except (TypeError, ValueError, RuntimeError) as e:
            print("refused", flush=True)
        else:
            print("ANSWERED", flush=True)
"""


@pytest.mark.parametrize("name", [row.name for row in ROWS])
def test_uninitialised_objects_are_refused(name):
    """cls.__new__(cls) makes an object whose native part was never built, as
    unpickling does before it calls __setstate__; using it must be refused."""
    out = run_child(UNINITIALISED.replace("sys.argv[1]", repr(name)), timeout=120)
    assert "ANSWERED" not in out, out
