"""Hostile and degenerate input.

Every case either gives a defined result or raises a clear Python exception
(MemoryError for an allocation that cannot be made), never crashes, hangs or
overflows the native stack, and leaves every object it was given as it was:
after each failure the inputs are serialized and decoded again and compared
with what they gave before.

Cases that could crash or hang the interpreter itself (uninitialised objects,
streams that would take exponential time) run in a child process with a time
limit, so that a fault shows as a failing test and not as a dead test run.
"""
import copy
import copyreg
import math
import os
import pickle
import random
import struct
import subprocess
import sys
import textwrap
import warnings
from pathlib import Path

import numpy as np
import pytest

import vandrel
from sample_envelopes import CARRIER_STREAM, SHAPE_ARGS
from sanitize_support import SANITIZED, skip_under_sanitizers

# What a failing call may raise; anything else, or a crash, is a fault.
CLEAR = (ValueError, RuntimeError, MemoryError, OverflowError, TypeError)
RES = 1e-5
NAN, INF = math.nan, math.inf
TOO_DEEP = "Envelope tree is too deep"

# The sanitizer runtime ends the process when an allocation cannot be made
# instead of letting operator new throw, so these run only in plain builds.
needs_plain_allocator = pytest.mark.skipif(
    SANITIZED, reason="AddressSanitizer aborts on an impossible allocation")

BASE = SHAPE_ARGS
# Names of the floating-point parameters, by position.
PARAMS = {
    "Gaussian": ["t0", "w", "amp"],
    "GaussianDRAG": ["t0", "w", "amp", "coef", "df", "phase"],
    "CosineDRAG": ["t0", "w", "amp", "coef", "df", "phase"],
    "Triangle": ["t0", "tlen", "amp"],
    "Rect": ["t0", "tlen", "amp"],
    "Flattop": ["t0", "tlen", "w_left", "w_right", "amp"],
    "RippleRect": ["t0", "tlen", "amp", "w", "ripple0", "ripple1", "ripple2", "ripple3"],
    "PowerSineCosine": ["t0", "tlen", "amp", None, None, "k", "phase"],
    "GaussianXPower": ["t0", "w", "amp"],
}
# Not-a-number, infinities, zero, a small negative width (a sample count of
# 0 or 1), a negative width (a negative count), and a span far beyond any
# buffer.
DEGENERATE = [NAN, INF, -INF, 0.0, -1e-6, -1.0, 1e300]

CARRIER = CARRIER_STREAM


def shape(name, *args):
    cls = getattr(vandrel, name, None)
    if cls is None:
        pytest.skip(f"{name} not built")
    return cls(*args)


def attempt(call, *args):
    """The call's result, or the clear exception it raised."""
    try:
        return call(*args)
    except CLEAR as e:
        assert str(e), f"{type(e).__name__} raised without a message"
        return e


def fingerprint(outcome):
    """A comparable form of a result or an exception."""
    if isinstance(outcome, BaseException):
        return (type(outcome), str(outcome))
    if isinstance(outcome, tuple) and len(outcome) == 2 and isinstance(outcome[1], np.ndarray):
        t, wave = outcome
        return ("wave", struct.pack("<d", t), wave.dtype.str, wave.tobytes())
    if isinstance(outcome, (vandrel.AbstractEnvelope, list)):
        envs = outcome if isinstance(outcome, list) else [outcome]
        return [(type(e), vandrel.serialization(e)) for e in envs]
    if isinstance(outcome, float) and math.isnan(outcome):
        return "nan"
    return outcome


def decodable(env):
    """Whether the envelope spans a small, finite stretch near time zero, so
    that decoding it (or a sum of it with a pulse there) stays cheap."""
    s, e = attempt(env.start), attempt(env.end)
    return (isinstance(s, float) and isinstance(e, float) and -1.0 <= s <= 1.0
            and -1.0 <= e <= 1.0 and e - s <= 0.1)


def probes(env, wc, decode=True):
    """Everything one may ask of an envelope; each gives a result or a clear
    error. With decode false, only what computes no samples."""
    cheap = {
        "start": lambda: env.start(),
        "end": lambda: env.end(),
        "is_complex": lambda: env.is_complex(),
        "repr": lambda: repr(env),
        "copy": lambda: env.copy(),
        "bytes": lambda: vandrel.deserialization(vandrel.serialization(env)),
        "pickle": lambda: pickle.loads(pickle.dumps(env)),
    }
    if not decode:
        return cheap
    return cheap | {
        "decode": lambda: vandrel.decode_envelope(env, wc),
        "window": lambda: vandrel.decode_envelope(env, wc, -3e-4, 3e-3),
        "shifted": lambda: vandrel.decode_envelope(env >> 1e-4, wc),
        "scaled": lambda: vandrel.decode_envelope(env * (0.5 - 0.5j), wc),
        "summed": lambda: vandrel.decode_envelope(env + vandrel.Gaussian(0.001, 0.0001, 1.0), wc),
        "mixed": lambda: vandrel.decode_envelope(vandrel.mix(env, 40.0, 0.3, False), wc),
        "aligned": lambda: vandrel.decode_envelope(vandrel.align(env, [0.0, 1e-4], [1.0, 1j]), wc),
    }


def check_robust(env):
    """Runs every probe twice around the others and checks the envelope and
    the outcomes did not change."""
    wc = vandrel.WaveCache(RES)
    before = (type(env), vandrel.serialization(env))
    first = {k: fingerprint(attempt(p)) for k, p in probes(env, wc).items()}
    assert (type(env), vandrel.serialization(env)) == before
    second = {k: fingerprint(attempt(p)) for k, p in probes(env, vandrel.WaveCache(RES)).items()}
    assert first == second
    return first


# --- degenerate shape parameters ------------------------------------------

DEGENERATE_CASES = [(name, i, label, v) for name, labels in PARAMS.items()
                    for i, label in enumerate(labels) if label for v in DEGENERATE]


@pytest.mark.parametrize("name, index, label, value", DEGENERATE_CASES,
                         ids=[f"{n}-{l}={v}" for n, _, l, v in DEGENERATE_CASES])
def test_degenerate_shape_parameter(name, index, label, value):
    args = list(BASE[name])
    args[index] = value
    env = shape(name, *args)
    outcome = check_robust(env)
    # A span that no buffer can hold is refused, not attempted.
    if label in ("w", "tlen") and value in (NAN, INF, 1e300):
        assert outcome["decode"][0] in (ValueError, MemoryError)


@pytest.mark.parametrize("start, dt", [(NAN, 1e-5), (INF, 1e-5), (-INF, 1e-5), (1e300, 1e-5),
                                       (0.0, 1e300), (0.0, 1e-300), (0.0, INF)])
def test_degenerate_custom(start, dt):
    if not hasattr(vandrel, "Custom"):
        pytest.skip("Custom not built")
    for data in (np.array([1.0, NAN, INF, -INF, 0.5], np.float32),
                 np.array([1 + 1j, complex(NAN, 1), complex(INF, -INF)], np.complex64)):
        env = attempt(vandrel.Custom, start, dt, data)
        if not isinstance(env, BaseException):
            check_robust(env)


@pytest.mark.parametrize("dt", [0.0, -0.0, -1e-5, NAN, -INF])
def test_custom_refuses_bad_dt(dt):
    if not hasattr(vandrel, "Custom"):
        pytest.skip("Custom not built")
    with pytest.raises(RuntimeError, match="dt must be positive"):
        vandrel.Custom(0.0, dt, np.ones(3))


@pytest.mark.parametrize("m", [2**31 - 1, -2**31])
def test_extreme_integer_powers(m):
    check_robust(shape("GaussianXPower", 0.001, 0.0001, 1.0, m))
    check_robust(shape("PowerSineCosine", 0.0, 0.0004, 1.0, m, m, 1.0, 0.0))


@pytest.mark.parametrize("m", [2**31, -2**31 - 1, 2**63, 1.5])
def test_integer_powers_out_of_range_are_refused(m):
    with pytest.raises(TypeError):
        shape("GaussianXPower", 0.001, 0.0001, 1.0, m)


# The largest step whose count of time quanta fits 64 bits is accepted;
# beyond it (1e300, infinity) the cache is refused, see below.
@pytest.mark.parametrize("resolution", [9e13, 1.5e-5, 7.0])
def test_odd_cache_resolutions(resolution):
    wc = vandrel.WaveCache(resolution)
    g = vandrel.Gaussian(0.001, 0.0001, 1.0)
    for env in (g, g + vandrel.Rect(0.0, 1e-3, 1.0), vandrel.mix(g, 10.0, 0.0, False) >> 1e-3,
                vandrel.GaussianDRAG(0.001, 1e-4, 1.0, 0.1, 10.0, 0.0)):
        for window in ((), (0.0, 0.002), (-1.0, 1.0)):
            a = fingerprint(attempt(vandrel.decode_envelope, env, wc, *window))
            assert a == fingerprint(attempt(vandrel.decode_envelope, env, wc, *window))
    assert repr(wc).startswith("resolution: ")


@pytest.mark.parametrize("resolution", [NAN, -INF, 0.0, 1e-6])
def test_bad_cache_resolutions_are_refused(resolution):
    with pytest.raises(ValueError):
        vandrel.WaveCache(resolution)


# --- NumPy complex numbers in real parameters -------------------------------

# Plain float conversion would keep only the real part of a NumPy complex,
# with no more than a warning. Every real parameter: (call, arguments,
# positions of the real ones).
_G = vandrel.Gaussian(0.001, 0.0001, 0.8)
REAL_PARAMETERS = {
    **{name: (lambda *a, name=name: shape(name, *a), args, [i for i, p in enumerate(PARAMS[name]) if p])
       for name, args in BASE.items()},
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
    env = shape(name, *args)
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


def test_empty_sum():
    g = vandrel.Gaussian(0.001, 0.0001, 1.0)
    empty = vandrel.align(g, [])
    wc = vandrel.WaveCache(RES)
    out = {k: attempt(p) for k, p in probes(empty, wc).items()}
    assert isinstance(out["decode"], RuntimeError)
    assert isinstance(out["start"], RuntimeError)
    assert repr(empty + g) == "EnvSum(Gaussian)"
    assert vandrel.split(empty, [], []) == []
    assert [repr(b) for b in vandrel.split(empty, [0.0, 1.0], [1.0, 2.0])] == ["EnvSum(Rect)"] * 2
    assert isinstance(attempt(vandrel.split, empty, [0.0], [1.0]), RuntimeError)


# --- enormous sample counts ------------------------------------------------

@needs_plain_allocator
@pytest.mark.parametrize("make, window", [
    # 6e14 and 4e14 samples: far beyond any memory, refused at allocation.
    (lambda: vandrel.Gaussian(0.0, 1e9, 1.0), None),
    (lambda: vandrel.GaussianDRAG(0.0, 1e9, 1.0, 0.1, 1.0, 0.0), None),
    (lambda: vandrel.Rect(0.0, 4e9, 1.0), None),
    (lambda: vandrel.mix(vandrel.Rect(0.0, 4e9, 1.0), 1.0, 0.0, True), None),
    (lambda: vandrel.Custom(0.0, 1e9, np.ones(3)), None),
    # Two small pulses 1e9 apart: the sum's buffer spans both.
    (lambda: vandrel.Gaussian(0.0, 1e-4, 1.0) + vandrel.Gaussian(1e9, 1e-4, 1.0), None),
    (lambda: vandrel.align(vandrel.Gaussian(0.0, 1e-4, 1.0), [0.0, 4e9], [1.0, 1j]), None),
    # A small pulse in a window of 2e14 samples.
    (lambda: vandrel.Gaussian(0.0, 1e-4, 1.0), (-1e9, 1e9)),
], ids=["gaussian", "drag", "rect", "mix", "custom", "sum", "align", "window"])
def test_impossible_allocation_is_memory_error(make, window):
    env = make()
    before = vandrel.serialization(env)
    wc = vandrel.WaveCache(RES)
    with pytest.raises(MemoryError):
        vandrel.decode_envelope(env, wc, *(window or ()))
    assert vandrel.serialization(env) == before
    assert vandrel.decode_envelope(vandrel.Gaussian(0.0, 1e-4, 1.0), wc)[1].size == 62


@pytest.mark.parametrize("make, window", [
    # Beyond a 64-bit count: refused before anything is allocated.
    (lambda: vandrel.Gaussian(0.0, 1e300, 1.0), None),
    (lambda: vandrel.Gaussian(0.0, 1e-4, 1.0) + vandrel.Gaussian(1e300, 1e-4, 1.0), None),
    (lambda: vandrel.Gaussian(0.0, 1e-4, 1.0), (-1e20, 1e20)),
    (lambda: vandrel.Gaussian(0.0, 1e-4, 1.0), (-INF, 1.0)),
], ids=["gaussian", "sum", "window", "infinite-window"])
def test_uncountable_span_is_refused(make, window):
    with pytest.raises(ValueError):
        vandrel.decode_envelope(make(), vandrel.WaveCache(RES), *(window or ()))


@skip_under_sanitizers  # the sanitizer reserves far more address space than the limit
def test_billion_samples_with_limited_memory():
    """Around 1e9 samples a decode really allocates and fills 4 to 8 GB. With
    the address space limited to 1 GB each such decode must raise MemoryError
    (and leave the process able to go on)."""
    script = textwrap.dedent("""
        import resource
        resource.setrlimit(resource.RLIMIT_AS, (1 << 30, 1 << 30))
        import vandrel
        wc = vandrel.WaveCache(1e-5)
        g = vandrel.Gaussian(0.0, 1e-4, 1.0)
        cases = [
            lambda: vandrel.decode_envelope(vandrel.Rect(0.0, 1e4, 1.0), wc),
            lambda: vandrel.decode_envelope(vandrel.GaussianDRAG(0.0, 1700.0, 1.0, 0.1, 1.0, 0.0), wc),
            lambda: vandrel.decode_envelope(g + (g >> 1e4), wc),
            lambda: vandrel.decode_envelope(g, wc, -1e4, 1.0),
            lambda: vandrel.decode_envelope(vandrel.mix(vandrel.Rect(0.0, 1e4, 1.0), 1.0, 0.0, True), wc),
        ]
        for case in cases:
            try:
                case()
                print("decoded")
            except MemoryError:
                print("MemoryError")
        print(vandrel.decode_envelope(g, wc)[1].size)
    """)
    assert run_child(script, timeout=300).split() == ["MemoryError"] * 5 + ["62"]


# --- windows ---------------------------------------------------------------

@pytest.mark.parametrize("start, end", [
    (1e3, 1e3 + 1e-3), (-1e3 - 1e-3, -1e3), (-1.0, 1.0), (0.002, 0.001), (0.003, 0.0),
    (NAN, NAN), (NAN, 0.002), (0.0, NAN), (-INF, INF), (INF, INF), (-INF, -INF), (0.0, INF),
    (1e300, -1e300), (-1e300, 1e300),
])
def test_window_far_outside_or_not_a_window(start, end):
    seq = vandrel.align(vandrel.Gaussian(0.0, 1e-4, 1.0), [0.0, 5e-4, 1e-3], [1.0, -1.0, 0.5j])
    wc = vandrel.WaveCache(RES)
    before = vandrel.serialization(seq)
    whole = fingerprint(vandrel.decode_envelope(seq, wc))
    a = attempt(vandrel.decode_envelope, seq, wc, start, end)
    if not isinstance(a, BaseException):
        assert a[1].size <= 2e5 + 1
    assert fingerprint(a) == fingerprint(attempt(vandrel.decode_envelope, seq, wc, start, end))
    assert vandrel.serialization(seq) == before
    assert fingerprint(vandrel.decode_envelope(seq, wc)) == whole


# --- split -----------------------------------------------------------------

@pytest.fixture
def pulses():
    a = vandrel.Rect(0.0, 1e-3, 1.0)
    b = vandrel.Rect(1.2e-3, 8e-4, 0.5)
    c = vandrel.GaussianDRAG(3.5e-3, 1e-4, 1.0, 0.1, 20.0, 0.0)
    return a, b, c


@pytest.mark.parametrize("starts, ends", [
    ([5e-3, 0.0], [1e-2, 5e-3]),                    # unsorted
    ([0.0, 0.0], [1e-2, 1e-2]),                     # the same block twice
    ([0.0, 1e-3], [2.5e-3, 5e-3]),                  # overlapping
    ([0.0, 2e-3, 1e-3], [1e-3, 5e-3, 2e-3]),        # unsorted, touching
    ([5e-3, 0.0], [0.0, 5e-3]),                     # a block that ends before it starts
    ([NAN, 0.0], [NAN, 5e-3]),
    ([0.0, 0.0], [NAN, NAN]),
    ([-INF, INF], [INF, -INF]),
    ([-INF], [INF]),
    ([NAN], [NAN]),
    ([], []),
    ([0.0] * 1000, [5e-3] * 1000),
    ([1e-3, 2e-3], [1.1e-3, 2.1e-3]),                # edges inside pieces
])
def test_split_with_odd_blocks(pulses, starts, ends):
    a, b, c = pulses
    env = a + b + c
    before = vandrel.serialization(env)
    out = attempt(vandrel.split, env, np.array(starts), np.array(ends))
    assert vandrel.serialization(env) == before
    if isinstance(out, BaseException):
        assert isinstance(out, RuntimeError)
        return
    assert len(out) == len(starts)
    wc = vandrel.WaveCache(RES)
    for block in out[:3]:
        assert block.is_complex()
        attempt(vandrel.decode_envelope, block, wc)
    assert fingerprint(out) == fingerprint(vandrel.split(env, np.array(starts), np.array(ends)))


# --- arrays of every dtype and layout --------------------------------------

def dtype_samples():
    values = [0.0, 1e-3, 2e-3, 3e-3]
    out = {}
    for code in ["?", "b", "B", "h", "H", "i", "I", "l", "L", "q", "Q", "e", "f", "d", "g",
                 "F", "D", "G", ">f8", ">f4", ">c8", ">i4", "<u2"]:
        dt = np.dtype(code)
        out[code] = np.array([0, 1, 2, 3] if dt.kind in "biu" else values, dtype=dt)
    out["object-floats"] = np.array(values, dtype=object)
    out["object-mixed"] = np.array([0.0, None, "x", 1j], dtype=object)
    out["str"] = np.array(["0", "1e-3", "x", ""])
    out["bytes"] = np.array([b"0", b"1", b"", b"z"])
    out["datetime"] = np.array([0, 1, 2, 3], dtype="datetime64[ns]")
    out["timedelta"] = np.array([0, 1, 2, 3], dtype="timedelta64[ns]")
    out["record"] = np.array([(0.0, 1), (1e-3, 2), (2e-3, 3), (3e-3, 4)], dtype=[("a", "f8"), ("b", "i4")])
    out["void"] = np.zeros(4, dtype="V8")
    out["nan-inf"] = np.array([NAN, INF, -INF, -0.0])
    return out


def layouts(a):
    """The same data in several memory layouts."""
    yield "contiguous", a
    yield "strided", np.repeat(a, 2)[::2]
    yield "reversed", a[::-1]
    yield "2-d", a.reshape(2, 2)
    yield "fortran", np.asfortranarray(np.stack([a, a]))
    yield "0-d", a[0:1].reshape(())
    yield "empty", a[:0]
    ro = a.copy()
    ro.flags.writeable = False
    yield "read-only", ro
    if a.dtype.itemsize and a.dtype.kind != "O":
        raw = np.zeros(a.nbytes + 1, np.uint8)[1:]
        unaligned = raw.view(a.dtype)
        unaligned[...] = a
        yield "unaligned", unaligned


ARRAYS = [(f"{d}-{lay}", arr) for d, a in dtype_samples().items() for lay, arr in layouts(a)]


@pytest.mark.filterwarnings("ignore::numpy.exceptions.ComplexWarning")
@pytest.mark.parametrize("arr", [a for _, a in ARRAYS], ids=[i for i, _ in ARRAYS])
def test_array_arguments_of_every_dtype_and_layout(arr):
    g = vandrel.Gaussian(0.001, 0.0001, 1.0)
    seq = g + (g >> 4e-3)
    before = (vandrel.serialization(g), vandrel.serialization(seq))
    n = max(arr.size, 1)
    wc = vandrel.WaveCache(RES)
    results = [
        attempt(vandrel.align, g, arr),
        attempt(vandrel.align, seq, arr),
        attempt(vandrel.align, g, np.zeros(n), arr),
        attempt(vandrel.align, g, np.zeros(arr.shape), arr),
        attempt(vandrel.split, seq, arr, arr),
        attempt(vandrel.split, seq, np.zeros(arr.shape), arr),
    ]
    if hasattr(vandrel, "Custom"):
        results.append(attempt(vandrel.Custom, 0.0, 1e-5, arr))
    for r in results:
        for env in (r if isinstance(r, list) else [r]):
            if isinstance(env, vandrel.AbstractEnvelope):
                assert vandrel.deserialization(vandrel.serialization(env)) is not None
                if decodable(env):
                    attempt(vandrel.decode_envelope, env, wc, -1e-3, 1e-2)
    assert (vandrel.serialization(g), vandrel.serialization(seq)) == before

    # The shifts are the array's values converted to float64 (in the array's
    # own memory order, as NumPy converts it) and read in C order; what is not
    # C-contiguous after the conversion is refused.
    shifts = results[0]
    try:
        converted = arr if arr.dtype == np.float64 else arr.astype(np.float64, order="K")
    except (TypeError, ValueError):
        assert isinstance(shifts, TypeError), shifts
        return
    if not converted.flags.c_contiguous:
        assert isinstance(shifts, RuntimeError) and "c contiguous" in str(shifts)
    else:
        expected = converted.ravel()
        assert fingerprint(shifts) == fingerprint(vandrel.align(g, expected))


def test_custom_samples_match_for_every_numeric_layout():
    if not hasattr(vandrel, "Custom"):
        pytest.skip("Custom not built")
    wc = vandrel.WaveCache(RES)
    ref = vandrel.decode_envelope(vandrel.Custom(0.0, 1e-5, np.array([1.0, 2.0, -3.0, 4.0], np.float32)), wc)[1]
    for code in ["b", "h", "i", "q", "f", "d", "e", "g", ">f8", ">i4"]:
        base = np.array([1, 2, -3, 4], dtype=code)
        for lay, arr in layouts(base):
            if arr.ndim != 1 or arr.size != 4 or lay == "reversed":
                continue
            got = attempt(vandrel.Custom, 0.0, 1e-5, arr)
            if isinstance(got, RuntimeError):
                assert "contiguous" in str(got) and not arr.flags.c_contiguous
                continue
            assert np.array_equal(vandrel.decode_envelope(got, wc)[1], ref), (code, lay)


# --- bytes -----------------------------------------------------------------

def every_class():
    g = vandrel.Gaussian(0.001, 0.0001, 0.8)
    out = [shape(n, *a) for n, a in BASE.items() if hasattr(vandrel, n)]
    if hasattr(vandrel, "Custom"):
        out.append(vandrel.Custom(0.0003, 2e-5, np.sin(np.arange(9.0)).astype(np.float32)))
        out.append(vandrel.Custom(0.0003, 2e-5, np.exp(1j * np.arange(9.0)).astype(np.complex64)))
    out += [vandrel.deserialization(CARRIER), vandrel.mix(g, 80.0, 0.2, False), g >> 3e-4, g * 2.0,
            g * (0.5 + 1j), vandrel.mix((g + out[1]) >> 1e-4, 30.0, 0.1, True) + g * 1j + g]
    return out


def test_every_truncation_of_every_class_is_refused():
    for env in every_class():
        data = vandrel.serialization(env)
        for cut in range(len(data)):
            with pytest.raises(RuntimeError):
                vandrel.deserialization(data[:cut])
        assert vandrel.serialization(vandrel.deserialization(data)) == data


def robust_stream(data):
    """Reads a stream; whatever it builds must answer every probe."""
    env = attempt(vandrel.deserialization, data)
    if isinstance(env, BaseException):
        assert isinstance(env, RuntimeError), env
        return False
    out = vandrel.serialization(env)
    assert vandrel.serialization(vandrel.deserialization(out)) == out
    wc = vandrel.WaveCache(1e-4)
    for probe in probes(env, wc, decodable(env)).values():
        attempt(probe)
    return True


def test_mutated_streams():
    rng = random.Random(5)
    built = 0
    for env in every_class():
        data = bytearray(vandrel.serialization(env))
        for pos in range(len(data)):
            for value in (0x00, 0xFF, data[pos] ^ 0x01, data[pos] ^ 0x80, rng.randrange(256)):
                mutated = bytearray(data)
                mutated[pos] = value
                built += robust_stream(bytes(mutated))
    assert built > 0


def test_random_streams():
    rng = random.Random(11)
    for _ in range(3000):
        n = rng.choice([1, 2, 3, 5, rng.randrange(1 << 64)])
        body = bytes(rng.choice([rng.randrange(15), rng.randrange(256)])
                     for _ in range(rng.randrange(120)))
        robust_stream(struct.pack("<Q", n) + body)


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
                           (b"\x01" + bytes(7) + b"\x0f", RuntimeError),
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


# --- checks that run in a child process -------------------------------------

def run_child(script, timeout):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join([str(Path(vandrel.__file__).parent)]
                                        + env.get("PYTHONPATH", "").split(os.pathsep))
    try:
        done = subprocess.run([sys.executable, "-c", textwrap.dedent(script)], env=env,
                              capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired as e:
        pytest.fail(f"no answer within {timeout} s; last steps: {(e.stdout or b'')[-300:]!r}")
    assert done.returncode == 0, f"crashed ({done.returncode}): {done.stdout[-500:]} {done.stderr[-3000:]}"
    return done.stdout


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


@pytest.mark.parametrize("name", ["Gaussian", "Custom", "MixExp", "EnvMix", "EnvShift",
                                  "RealEnvProd", "COMPLEXEnvProd", "EnvSum"])
def test_uninitialised_objects_are_refused(name):
    """cls.__new__(cls) makes an object whose native part was never built, as
    unpickling does before it calls __setstate__; using it must be refused."""
    if not hasattr(vandrel, name):
        pytest.skip(f"{name} not built")
    out = run_child(UNINITIALISED.replace("sys.argv[1]", repr(name)), timeout=120)
    assert "ANSWERED" not in out, out


def chain_stream(record, depth, leaf=None):
    """A chain of `depth` one-child records over a Gaussian."""
    leaf = leaf or b"\x00" + struct.pack("<ddf", 0.001, 0.0001, 1.0)
    links = b"".join(struct.pack("<I", i + 1) for i in range(depth))
    return struct.pack("<Q", depth + 1) + record * depth + leaf + links


def mix_chain_stream(depth):
    """EnvMix over EnvMix ... over a Gaussian, each with its own carrier,
    numbered as the writer numbers them."""
    g = b"\x00" + struct.pack("<ddf", 0.001, 0.0001, 1.0)
    carrier = b"\x0a" + struct.pack("<dddd", 0.0007, 0.0013, 5.0, 0.25) + b"\x01"
    # Nodes: mixes 0..depth-1, the Gaussian, then the carriers of the
    # deepest mix first.
    records = b"\x0b" * depth + g + carrier * depth
    links = b"".join(struct.pack("<II", i + 1, 2 * depth - i) for i in range(depth))
    return struct.pack("<Q", 2 * depth + 1) + records + links


CHAINS = {
    "EnvShift": b"\x0c" + struct.pack("<d", 1e-5),
    "RealEnvProd": b"\x0d\x00" + struct.pack("<f", 1.5),
    "COMPLEXEnvProd": b"\x0d\x01" + struct.pack("<ff", 0.0, 1.0),
    "EnvSum": b"\x0e" + struct.pack("<Q", 1),
}


@pytest.mark.parametrize("depth", [3999, 4000, 4001, 100_000])
@pytest.mark.parametrize("kind", list(CHAINS) + ["EnvMix"])
def test_deep_streams(kind, depth):
    data = mix_chain_stream(depth) if kind == "EnvMix" else chain_stream(CHAINS[kind], depth)
    env = vandrel.deserialization(data)
    assert vandrel.serialization(env) == data
    assert vandrel.serialization(pickle.loads(pickle.dumps(env))) == data
    assert vandrel.serialization(copy.deepcopy(env)) == data
    wc = vandrel.WaveCache(RES)
    calls = dict(probes(env, wc))
    calls["mix-only"] = lambda: vandrel.mix(env, 1.0, 0.0, True)
    calls["align-only"] = lambda: vandrel.align(env, [0.0, 1.0], [1.0, 2.0])
    calls["split-only"] = lambda: vandrel.split(env, [0.0, 5.0], [5.0, 10.0])
    walks = ("start", "end", "repr", "decode", "copy")
    for name, call in calls.items():
        got = attempt(call)
        if isinstance(got, BaseException):
            assert isinstance(got, RuntimeError), (name, got)
        # Within the depth limit the walks work; far beyond it they refuse.
        if depth < 4000 and name in walks:
            assert not isinstance(got, BaseException), (name, got)
        if depth > 10_000 and name in walks:
            assert isinstance(got, RuntimeError) and TOO_DEEP in str(got), (name, got)
    assert vandrel.serialization(env) == data
    del env, calls, got


def test_mixing_in_a_loop_stops_at_the_depth_limit():
    m = vandrel.Gaussian(0.001, 0.0001, 1.0)
    made = 0
    with pytest.raises(RuntimeError, match=TOO_DEEP):
        for made in range(100_000):
            m = vandrel.mix(m, 10.0, 0.1, made % 2 == 0)
    assert 3000 <= made <= 4000
    # The deepest tree that could be built works everywhere.
    out = check_robust(m)
    for name in ("repr", "decode", "window", "copy", "bytes", "pickle"):
        assert out[name][0] is not RuntimeError, (name, out[name])
    assert m.is_complex()
    shifted = m
    for i in range(100_000):
        shifted = shifted >> 1e-9
    got = attempt(vandrel.decode_envelope, shifted, vandrel.WaveCache(RES))
    assert isinstance(got, RuntimeError) and TOO_DEEP in str(got) or got[1].size == 62
    del m, shifted


def dag_stream(depth):
    """Sums whose two children are one node: `depth` nodes, 2**depth paths."""
    g = b"\x00" + struct.pack("<ddf", 0.001, 0.0001, 1.0)
    records = (b"\x0e" + struct.pack("<Q", 2)) * depth + g
    links = b"".join(struct.pack("<II", i + 1, i + 1) for i in range(depth))
    return struct.pack("<Q", depth + 1) + records + links


def test_shared_nodes_do_not_make_walks_exponential():
    """A stream of 64 sums, each holding the next one twice, has 2**64 paths.
    Reading it, or anything asked of what was read, must finish."""
    script = f"""
        import copy, pickle, vandrel
        data = {dag_stream(64)!r}
        try:
            env = vandrel.deserialization(data)
        except RuntimeError:
            print("refused")
            raise SystemExit
        wc = vandrel.WaveCache(1e-5)
        for name, call in [("is_complex", env.is_complex), ("start", env.start), ("end", env.end),
                           ("repr", lambda: repr(env)), ("decode", lambda: vandrel.decode_envelope(env, wc)),
                           ("copy", env.copy), ("mul", lambda: env * 2.0), ("shift", lambda: env >> 1.0),
                           ("mix", lambda: vandrel.mix(env, 1.0, 0.0, True)),
                           ("split", lambda: vandrel.split(env, [0.0, 1.0], [1.0, 2.0])),
                           ("pickle", lambda: pickle.loads(pickle.dumps(env)))]:
            print(name, end=" ", flush=True)
            try:
                call()
            except (RuntimeError, MemoryError, ValueError) as e:
                print("refused", flush=True)
            else:
                print("answered", flush=True)
    """
    run_child(script, timeout=120 if SANITIZED else 30)


# --- nested sums in a stream -------------------------------------------------

def nested_sum_stream(k):
    """A sum that holds one sub-sum k times; the sub-sum spans 10 time units
    (1e6 samples at 1e-5) with a pulse at each end."""
    gauss = lambda t: b"\x00" + struct.pack("<ddf", t, 1e-4, 1.0)
    return (struct.pack("<Q", 4) + b"\x0e" + struct.pack("<Q", k) + b"\x0e" + struct.pack("<Q", 2)
            + gauss(0.001) + gauss(10.001) + struct.pack("<I", 1) * k + struct.pack("<II", 2, 3))


def test_shared_sub_sums_decode_exactly():
    k = 7
    env = vandrel.deserialization(nested_sum_stream(k))
    t, wave = vandrel.decode_envelope(env, vandrel.WaveCache(RES))
    t_sub, sub = vandrel.decode_envelope(
        vandrel.Gaussian(0.001, 1e-4, 1.0) + vandrel.Gaussian(10.001, 1e-4, 1.0), vandrel.WaveCache(RES))
    expected = np.zeros_like(sub)
    for _ in range(k):
        expected += sub  # float32 additions in the order of the children
    assert t == t_sub and wave.tobytes() == expected.tobytes()


@skip_under_sanitizers  # the sanitizer's shadow memory distorts the peak
def test_nested_sum_stream_decodes_in_memory_of_its_output():
    """An 876-byte stream whose decode once held 200 sub-sum buffers (800 MB)
    at once: the peak now follows the 4 MB output."""
    script = textwrap.dedent(f"""
        import resource, vandrel
        data = {nested_sum_stream(200)!r}
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        t, wave = vandrel.decode_envelope(vandrel.deserialization(data), vandrel.WaveCache(1e-5))
        print(wave.size, (resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before) // 1024)
    """)
    size, grown_mb = map(int, run_child(script, timeout=300).split())
    assert size == 1_000_062
    assert grown_mb < 64, f"decode grew the process by {grown_mb} MB"


# --- counts of quanta beyond 64 bits -----------------------------------------

@pytest.mark.parametrize("make, resolution, message", [
    # A start time 1e19 quanta from zero.
    (lambda: vandrel.Gaussian(1e14, 10.0, 1.0), 1.0, "Time 99999999999970 "),
    (lambda: vandrel.Rect(0.0, 1.0, 1.0) >> -2e14, 1.0, "Time -2e+14 "),
    # Quantised shape parameters, one of each kind.
    (lambda: vandrel.Gaussian(0.0, 1e14, 1.0), 1e9, "Shape parameter 1e+14 "),
    (lambda: vandrel.GaussianDRAG(0.0, 1.0, 1.0, 1e12, 0.0, 0.0), 1e-2, "Shape parameter 1e+12 "),
    (lambda: vandrel.CosineDRAG(0.0, 1.0, 1.0, 0.0, -1e15, 0.0), 1e-2, "Shape parameter -1e+15 "),
    (lambda: vandrel.RippleRect(0.0, 1.0, 1.0, 0.1, 0.0, 0.0, 1e15, 0.0), 1e-2,
     "Shape parameter 1e+15 "),
    (lambda: vandrel.PowerSineCosine(0.0, 1.0, 1.0, 1, 1, 0.0, 1e12), 1e-2,
     "Shape parameter 1e+12 "),
    (lambda: vandrel.Flattop(0.0, 1.0, 1e300, 0.1, 1.0), 1e-2, "Shape parameter 1e+300 "),
    # The carrier's length, counted in 1e-8.
    (lambda: vandrel.mix(vandrel.Rect(0.0, 1e12, 1.0), 1.0, 0.0, True), 1e10,
     "Shape parameter 1e+12 "),
])
def test_counts_beyond_64_bits_are_refused_before_the_cache(make, resolution, message):
    env = make()
    stored = vandrel.serialization(env)
    assert vandrel.serialization(vandrel.deserialization(stored)) == stored  # still built and stored
    wc = vandrel.WaveCache(resolution)
    with pytest.raises(ValueError) as e:
        vandrel.decode_envelope(env, wc)
    assert str(e.value) == message + "does not fit a 64-bit count of quanta."
    # The refused shape left no entry of its own (a mix has sampled its pulse).
    assert "MixExp" not in repr(wc)
    assert repr(wc).count("[") == (1 if isinstance(env, vandrel.EnvMix) else 0)


@pytest.mark.parametrize("resolution", [1e14, 1e300, INF])
def test_cache_resolution_beyond_64_bit_quanta_is_refused(resolution):
    with pytest.raises(ValueError, match="^WaveCache resolution is too large.$"):
        vandrel.WaveCache(resolution)


def test_keys_that_differ_beyond_64_bits_never_share_an_entry():
    wc = vandrel.WaveCache(1e9)
    for w in (1e14, 3e14):
        with pytest.raises(ValueError):
            vandrel.decode_envelope(vandrel.Gaussian(0.0, w, 1.0), wc)
    assert repr(wc) == "resolution: 1e+09\n\nreal_cache:\n\ncomplex_cache:\n"


@pytest.mark.parametrize("make", [
    lambda: vandrel.Gaussian(0.0, 1e-4, NAN),
    lambda: vandrel.GaussianDRAG(0.0, 1e-4, 1.0, INF, 0.0, 0.0),
    lambda: vandrel.GaussianDRAG(0.0, 1e-4, 1.0, 0.1, NAN, 0.0),
    lambda: vandrel.PowerSineCosine(0.0, 1e-3, 1.0, 1, 1, NAN, -INF),
])
def test_non_finite_parameters_keep_their_samples(make):
    env = make()
    t, wave = vandrel.decode_envelope(env, vandrel.WaveCache(RES))
    assert t == pytest.approx(env.start()) and wave.size > 2


# --- window bounds that are not numbers --------------------------------------

@pytest.mark.parametrize("start, end, error, message", [
    (NAN, 5.0, ValueError, "Decode window start is not a number."),
    (NAN, NAN, ValueError, "Decode window start is not a number."),
    (0.0, NAN, ValueError, "Decode window end is not a number."),
    (-1e-4, NAN, ValueError, "Decode window end is not a number."),
    # Infinite bounds that the window rules settle keep their outcome.
    (INF, 1.0, RuntimeError, "Input start > env.end()!"),
    (INF, NAN, RuntimeError, "Input start > env.end()!"),
    (0.0, -INF, RuntimeError, "Input end < env.start()!"),
    (1.0, -INF, RuntimeError, "Input start > env.end()!"),
])
def test_window_bounds_that_are_not_numbers(start, end, error, message):
    g = vandrel.Gaussian(0.0, 1e-4, 1.0)
    with pytest.raises(error) as e:
        vandrel.decode_envelope(g, vandrel.WaveCache(RES), start, end)
    assert str(e.value) == message
