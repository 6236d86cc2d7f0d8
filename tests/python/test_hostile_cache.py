"""Hostile and degenerate input to the wave cache: odd and refused
resolutions, and shape parameters and times whose count of time quanta
does not fit 64 bits, which must be refused before they reach the cache
(non-finite parameters are no count and keep their samples).
"""
import pytest

import vandrel

# The shared helpers assert too; rewritten like a test's, their asserts
# show the values that differ.
pytest.register_assert_rewrite("hostile_support")
from hostile_support import INF, NAN, RES, attempt, fingerprint  # noqa: E402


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
