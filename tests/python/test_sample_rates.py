"""Pulses land at their own times at every sample rate, also where the grid
step is not a whole number of time quanta (1e-5): primitives, carriers and
windows all follow one grid split, whose error stays below a quantum however
late the pulse. Times that have no count of quanta, reversed windows and NaN
block edges are refused."""
import math

import numpy as np
import pytest

import vandrel
from test_windows import outcome, whole_then_cut

Q = 1e-5

# (label, resolution): common AWG rates in ns and in µs units, and whole
# resolutions beside them, which keep the arithmetic they always had.
RATES = [
    ("2.4GS/s ns", 1 / 2.4), ("1.8GS/s ns", 1 / 1.8), ("1.2GS/s ns", 1 / 1.2), ("6GS/s ns", 1 / 6),
    ("2.4GS/s us", 1 / 2400), ("1.8GS/s us", 1 / 1800), ("1.2GS/s us", 1 / 1200),
    ("6GS/s us", 1 / 6000),
    ("2GS/s ns", 0.5), ("1GS/s ns", 1.0), ("2GS/s us", 5e-4), ("1GS/s us", 1e-3),
]


def times(res):
    """From -1e7 to 1e7 ns (or ±1e4 µs), with sub-sample offsets."""
    span = 1e7 if res > 0.01 else 1e4
    base = [0.0, 1.0, 100.0, 12345.6789, span / 3, span]
    return [sign * (t + f * res) for t in base for f in (0.0, 0.37, 0.999) for sign in (1, -1)]


def sample_times(t, wave, res):
    return t + res * np.arange(len(wave))


@pytest.mark.parametrize("label, res", RATES, ids=[r[0] for r in RATES])
def test_pulses_and_carriers_land_at_their_times(label, res):
    wc = vandrel.WaveCache(res)
    tlen = 7 * res
    df = 0.13 / res                   # about an eighth of a turn per sample
    for start in times(res):
        rect = vandrel.Rect(start, tlen, 1.0)
        t, wave = vandrel.decode_envelope(rect, wc)
        first = sample_times(t, wave, res)[np.nonzero(wave)[0][0]]
        assert start - Q <= first < start + res + Q, (label, start, first)

        # The carrier turns with the samples' own grid times.
        t, wave = vandrel.decode_envelope(vandrel.mix(rect, df, 0.4, True), wc)
        on = np.nonzero(wave)[0]
        want = np.exp(1j * (-2 * math.pi * df * sample_times(t, wave, res)[on] + 0.4))
        assert np.max(np.abs(wave[on] - want)) < 1e-4, (label, start)


@pytest.mark.parametrize("label, res", RATES, ids=[r[0] for r in RATES])
def test_windows_follow_the_same_grid(label, res):
    g = vandrel.Gaussian(0.0, 3 * res, 1.0)
    for start in times(res)[::5]:
        env = (g >> start) + (g >> (start + 40.3 * res)) * 0.5
        # Bounds on the exact grid: the start time is the bound, and the
        # samples those of the whole decode at the same grid times.
        t_first, whole = vandrel.decode_envelope(env, vandrel.WaveCache(res))
        k = round(t_first / res)
        for a, b in [(k - 3, k + 20), (k + 5, k + 60), (k + 30, k + 90)]:
            t, wave = vandrel.decode_envelope(env, vandrel.WaveCache(res), a * res, b * res)
            assert abs(t - a * res) <= Q / 2 and len(wave) == b - a, (label, start, a, b)
            lo, hi = a - k, b - k
            want = np.concatenate([np.zeros(max(0, -lo), np.float32),
                                   whole[max(lo, 0):min(hi, len(whole))],
                                   np.zeros(max(0, hi - len(whole)), np.float32)])
            assert wave.tobytes() == want.tobytes(), (label, start, a, b)
        # Any bounds: what the window rules make of the whole decode.
        for a, b in [(env.start(), env.end()), (env.start() + 0.3 * res, env.end() - 2.2 * res)]:
            assert outcome(vandrel.decode_envelope, env, res, a, b) == \
                outcome(whole_then_cut, env, res, a, b), (label, start, a, b)


def test_a_whole_resolution_keeps_its_split():
    """A float32-rounded 5e-4 is not whole: its pulses land where they belong
    too, while the literal 5e-4 keeps its cache keys."""
    g = vandrel.Gaussian(100.0, 1e-3, 1.0)
    for res in (5e-4, float(np.float32(5e-4))):
        t, wave = vandrel.decode_envelope(g, vandrel.WaveCache(res))
        peak = t + res * int(np.argmax(wave))
        assert abs(peak - 100.0) <= res / 2 + Q, res
    wc = vandrel.WaveCache(1.5e-5)
    t, wave = vandrel.decode_envelope(vandrel.Rect(3e-5, 3e-5, 1.0), wc)
    assert (t, wave.tolist()[:2]) == (2 * 1.5e-5, [1.0, 1.0])   # grid step 2, no offset
    assert "    0:" in repr(wc)


NOT_COUNTED = [("nan", math.nan), ("inf", math.inf), ("-inf", -math.inf)]


@pytest.mark.parametrize("text, t", NOT_COUNTED, ids=[n for n, _ in NOT_COUNTED])
@pytest.mark.parametrize("res", [1e-4, 1 / 2400])
def test_times_without_a_count_of_quanta_raise(text, t, res):
    message = f"^Time {text} does not fit a 64-bit count of quanta.$"
    g = vandrel.Gaussian(0.0, 1e-3, 1.0)
    for env in [g >> t, vandrel.Gaussian(t, 1e-3, 1.0), vandrel.mix(g >> t, 2.0, 0.0, True)]:
        with pytest.raises(ValueError, match=message):
            vandrel.decode_envelope(env, vandrel.WaveCache(res))
    # A carrier whose own start has no count (only a stream can make one).
    bad = vandrel.serialization(vandrel.mix(g, 2.0, 0.0, True))
    # Count, EnvMix record, the Gaussian's record, then the MixExp's type
    # byte and its start.
    at = 8 + 1 + (len(vandrel.serialization(g)) - 8) + 1
    assert bad[at - 1] == 0x0a
    bad = bad[:at] + np.float64(t).tobytes() + bad[at + 8:]
    with pytest.raises(ValueError, match=message):
        vandrel.decode_envelope(vandrel.deserialization(bad), vandrel.WaveCache(res))
    # The decode stops at the first such time in walk order; what it looked
    # up before stays in the cache.
    wc = vandrel.WaveCache(res)
    with pytest.raises(ValueError, match=message):
        vandrel.decode_envelope(g + (g >> t) + vandrel.Rect(0.0, 1e-3, 1.0), wc)
    assert "Gaussian" in repr(wc) and "Rect" not in repr(wc)


@pytest.mark.parametrize("blocks", [
    ([math.nan], [1.0]), ([0.0], [math.nan]),
    ([0.0, math.nan], [0.5, 1.0]), ([0.0, 0.5], [0.5, math.nan]),
], ids=["one-start", "one-end", "many-start", "many-end"])
def test_nan_block_edges_raise(blocks):
    env = vandrel.Rect(0.1, 0.2, 1.0) + vandrel.Rect(0.6, 0.2, 1.0)
    with pytest.raises(ValueError, match="^Block edges must not be NaN.$"):
        vandrel.split(env, *blocks)
    # The length check comes first.
    with pytest.raises(RuntimeError, match="same size"):
        vandrel.split(env, blocks[0] + [0.0], blocks[1])
