"""Hostile and degenerate input to the decode: sample counts far beyond any
memory or beyond 64 bits, windows far outside the envelope or not
windows at all, and window bounds that are not numbers. Impossible
allocations must raise MemoryError and leave the process able to go on;
the decode under a memory limit runs in a child process (see
hostile_support).
"""
import textwrap

import numpy as np
import pytest

import vandrel
from sanitize_support import SANITIZED, skip_under_sanitizers

# The shared helpers assert too; rewritten like a test's, their asserts
# show the values that differ.
pytest.register_assert_rewrite("hostile_support")
from hostile_support import INF, NAN, RES, attempt, fingerprint, run_child  # noqa: E402


# The sanitizer runtime ends the process when an allocation cannot be made
# instead of letting operator new throw, so these run only in plain builds.
needs_plain_allocator = pytest.mark.skipif(
    SANITIZED, reason="AddressSanitizer aborts on an impossible allocation")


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
