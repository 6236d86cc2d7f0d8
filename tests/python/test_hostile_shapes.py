"""Hostile and degenerate input to the shapes: parameters that are not a
number, infinite, zero, negative or vast, integer powers at and beyond
their range, and spans of 0 and 1 samples. Every case gives a defined
result or a clear exception and leaves the envelope as it was (see
hostile_support).
"""
import numpy as np
import pytest

import vandrel

# The shared helpers assert too; rewritten like a test's, their asserts
# show the values that differ.
pytest.register_assert_rewrite("hostile_support")
from hostile_support import INF, NAN, RES, attempt, check_robust  # noqa: E402
from testkit.catalogue import BY_NAME, SHAPES  # noqa: E402


# Not-a-number, infinities, zero, a small negative width (a sample count of
# 0 or 1), a negative width (a negative count), and a span far beyond any
# buffer.
DEGENERATE = [NAN, INF, -INF, 0.0, -1e-6, -1.0, 1e300]


# --- degenerate shape parameters ------------------------------------------

DEGENERATE_CASES = [(row.name, row.params.index(label), label, v) for row in SHAPES
                    for label in row.floats for v in DEGENERATE]


@pytest.mark.parametrize("name, index, label, value", DEGENERATE_CASES,
                         ids=[f"{n}-{l}={v}" for n, _, l, v in DEGENERATE_CASES])
def test_degenerate_shape_parameter(name, index, label, value):
    args = list(BY_NAME[name].small)
    args[index] = value
    env = BY_NAME[name].make(args)
    outcome = check_robust(env)
    # A span that no buffer can hold is refused, not attempted.
    if label in ("w", "tlen") and value in (NAN, INF, 1e300):
        assert outcome["decode"][0] in (ValueError, MemoryError)


@pytest.mark.parametrize("start, dt", [(NAN, 1e-5), (INF, 1e-5), (-INF, 1e-5), (1e300, 1e-5),
                                       (0.0, 1e300), (0.0, 1e-300), (0.0, INF)])
def test_degenerate_custom(start, dt):
    for data in (np.array([1.0, NAN, INF, -INF, 0.5], np.float32),
                 np.array([1 + 1j, complex(NAN, 1), complex(INF, -INF)], np.complex64)):
        env = attempt(vandrel.Custom, start, dt, data)
        if not isinstance(env, BaseException):
            check_robust(env)


@pytest.mark.parametrize("dt", [0.0, -0.0, -1e-5, NAN, -INF])
def test_custom_refuses_bad_dt(dt):
    with pytest.raises(RuntimeError, match="dt must be positive"):
        vandrel.Custom(0.0, dt, np.ones(3))


@pytest.mark.parametrize("m", [2**31 - 1, -2**31])
def test_extreme_integer_powers(m):
    check_robust(vandrel.GaussianXPower(0.001, 0.0001, 1.0, m))
    check_robust(vandrel.PowerSineCosine(0.0, 0.0004, 1.0, m, m, 1.0, 0.0))


@pytest.mark.parametrize("m", [2**31, -2**31 - 1, 2**63, 1.5])
def test_integer_powers_out_of_range_are_refused(m):
    with pytest.raises(TypeError):
        vandrel.GaussianXPower(0.001, 0.0001, 1.0, m)


# --- sample counts of 0 and 1 ----------------------------------------------

# (class, arguments, samples): negative spans just short of a whole grid step.
SHORT = [
    ("Gaussian", (0.001, -1e-6, 1.0), 1),
    ("Gaussian", (0.001, -3e-6, 1.0), 0),
    ("GaussianDRAG", (0.001, -1e-6, 1.0, 0.2, 50.0, 0.3), 1),
    ("GaussianDRAG", (0.001, -3e-6, 1.0, 0.2, 50.0, 0.3), 0),
    ("CosineDRAG", (0.001, -1e-5, 1.0, 0.2, 50.0, 0.3), 1),
    ("CosineDRAG", (0.001, -2e-5, 1.0, 0.2, 50.0, 0.3), 0),
    ("Triangle", (0.001, -1e-5, 1.0, False), 1),
    ("Rect", (0.001, -1e-5, 1.0), 1),
    ("Rect", (0.001, -2e-5, 1.0), 0),
    ("Flattop", (0.001, -1e-5, 0.0, 0.0, 1.0), 1),
    ("RippleRect", (0.001, -2e-5, 1.0, 0.0, 0.1, 0.1, 0.1, 0.1), 0),
    ("PowerSineCosine", (0.001, -1e-5, 1.0, 1, 1, 1.0, 0.0), 1),
    ("GaussianXPower", (0.001, -3e-6, 1.0, 1), 0),
]


@pytest.mark.parametrize("name, args, n", SHORT, ids=[f"{c[0]}-{c[2]}" for c in SHORT])
def test_zero_and_one_sample_waves(name, args, n):
    env = BY_NAME[name].make(args)
    wc = vandrel.WaveCache(RES)
    for e in (env, vandrel.mix(env, 40.0, 0.3, True), env >> 2e-5, env * 2j):
        t, whole = vandrel.decode_envelope(e, wc)
        assert whole.size == n
        # A window on the grid that covers the wave holds the wave at its place.
        for lo, hi in ((t - 5e-5, t + 5e-5), (t, t + 3e-5), (t - 2e-5, t + 1e-5)):
            got = attempt(vandrel.decode_envelope, e, wc, lo, hi)
            if n == 0 and lo == t and isinstance(got, RuntimeError):
                continue  # no sample at t: the window starts after the wave
            s, wave = got
            assert wave.size == round((hi - lo) / RES)
            k = round((t - s) / RES)
            assert np.array_equal(wave[k:k + n], whole, equal_nan=True)
            assert not wave[:k].any() and not wave[k + n:].any()
        # Windows that do not cover it: cut, or the window errors.
        for lo, hi in ((t + 1e-5, t + 4e-5), (t - 4e-5, t - 1e-5), (t + 3e-5, t + 1e-5)):
            attempt(vandrel.decode_envelope, e, wc, lo, hi)
    check_robust(env)
    # Inside a sum, next to a pulse that spans it, the short wave is added at
    # its place and the sum keeps the pulse's length.
    rect = vandrel.Rect(0.001, 1e-4, 1.0)
    summed = vandrel.decode_envelope(env + rect, wc)[1]
    alone = vandrel.decode_envelope(rect * 1j if env.is_complex() else rect, wc)[1]
    assert summed.size == alone.size == 12
