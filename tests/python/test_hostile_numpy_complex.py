"""Hostile input: NumPy complex numbers and complex arrays where real
parameters, shifts and block edges are expected. A zero imaginary part
passes, any other is refused.
"""
import warnings

import numpy as np
import pytest

import vandrel

# The shared helpers assert too; rewritten like a test's, their asserts
# show the values that differ.
pytest.register_assert_rewrite("hostile_support")
from hostile_support import NAN, RES, fingerprint  # noqa: E402
from testkit.catalogue import SHAPES  # noqa: E402


# Plain float conversion would keep only the real part of a NumPy complex,
# with no more than a warning. Every real parameter: (call, arguments,
# positions of the real ones).
_G = vandrel.Gaussian(0.001, 0.0001, 0.8)
REAL_PARAMETERS = {
    **{row.name: (row.build, row.small, [row.params.index(p) for p in row.floats])
       for row in SHAPES},
    "Custom": (lambda start, dt: vandrel.Custom(start, dt, np.ones(3)), (0.001, 1e-5), [0, 1]),
    "WaveCache": (lambda r: vandrel.WaveCache(r).resolution(), (1e-4,), [0]),
    "decode_envelope": (lambda s, e: vandrel.decode_envelope(_G, vandrel.WaveCache(RES), s, e),
                        (0.0005, 0.0015), [0, 1]),
    "mix": (lambda df, phase: vandrel.mix(_G, df, phase, True), (50.0, 0.3), [0, 1]),
    ">>": (lambda dt: _G >> dt, (0.002,), [0]),
    "+": (lambda z: _G + z, (0.0,), [0]),
}
COMPLEX_KINDS = [np.complex64, np.complex128, lambda z: np.array(z, np.complex64)]


def quietly(call, *args):
    """The call's result; any warning fails the test."""
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        return call(*args)


def refused(call, *args):
    """Whether the call raises TypeError even when warnings are ignored
    (a warning alone does not stop the silent conversion)."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            call(*args)
        except TypeError:
            return True
    return False


@pytest.mark.parametrize("name", sorted(REAL_PARAMETERS))
def test_numpy_complex_in_real_parameters(name):
    """A zero imaginary part passes as the real part, quietly; any other
    (NaN included) is refused with TypeError, like a Python complex."""
    call, args, positions = REAL_PARAMETERS[name]
    for i in positions:
        for kind in COMPLEX_KINDS:
            given, real = list(args), list(args)
            given[i] = kind(args[i] + 0j)
            real[i] = given[i].real
            assert fingerprint(quietly(call, *given)) == fingerprint(call(*real)), (i, kind)
            for imag in (1j, -1e-30j, complex(0, NAN)):
                given[i] = kind(args[i] + imag)
                assert refused(call, *given), (i, given[i])
            given[i] = complex(args[i])
            assert refused(call, *given)


def test_complex_time_arrays():
    """align's shifts and split's block edges: complex arrays or lists pass
    only with every imaginary part zero."""
    seq = _G + (_G >> 0.004)
    times = np.array([0.0, 0.004])
    ends = times + 0.004
    amps = np.array([1.0, 0.5], np.float32)
    for ok in (times.astype(np.complex64), times + 0j, list(times + 0j), times[::-1].astype(complex)[::-1]):
        real = np.asarray(ok).real.copy()
        assert fingerprint(quietly(vandrel.align, _G, ok)) == fingerprint(vandrel.align(_G, real))
        assert fingerprint(quietly(vandrel.align, _G, ok, amps)) == fingerprint(vandrel.align(_G, real, amps))
        assert fingerprint(quietly(vandrel.split, seq, ok, ends)) == fingerprint(vandrel.split(seq, real, ends))
    for bad in (times + [0, 1e-9j], [0.0, 1j], np.array([0.0, complex(0, NAN)], np.complex64)):
        assert refused(vandrel.align, _G, bad)
        assert refused(vandrel.align, _G, bad, amps)
        assert refused(vandrel.align, _G, bad, amps.astype(np.complex64))
        assert refused(vandrel.split, seq, bad, ends)
        assert refused(vandrel.split, seq, times, np.asarray(bad) + 0.004)
