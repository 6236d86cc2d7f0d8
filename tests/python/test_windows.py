"""Windowed decodes evaluate only the window, yet give exactly what cutting
the whole decode would: the same sample bytes (NaN signs and -0 included),
start time, errors and cache contents. The reference below decodes the whole
wave and applies the window rules to it."""
import math
import random
import struct

import numpy as np
import pytest

import vandrel
from testkit.random_trees import RES, primitive, tree


def round_away(x):
    """Rounds half away from zero, exactly, as the module does."""
    if math.isnan(x) or math.isinf(x):
        return x
    r = math.floor(abs(x))
    return math.copysign(r + 1.0 if abs(x) - r >= 0.5 else r, x)


def steps(span, res, bound):
    n = round_away(span / res)
    if math.isnan(n):
        raise ValueError(f"Decode window {bound} is not a number.")
    if not n >= 0:
        return 0
    if n > 4.0e18:
        raise ValueError("Decode window is out of range.")
    return int(n)


def whole_then_cut(env, wc, start, end):
    """The window as the whole decode cut and padded by the window rules."""
    t_first, whole = vandrel.decode_envelope(env, wc)
    res = wc.resolution()
    q = round_away(res / 1e-5)
    if abs(res / 1e-5 - q) <= 1e-12 * q:
        s = round_away(start / 1e-5) / q * res
        e = res * (round_away(end / 1e-5) / q - 1.0)
    else:
        s = round_away(start / 1e-5) * 1e-5
        e = round_away(end / 1e-5) * 1e-5 - res
    n = len(whole)
    t_last = t_first + (n - 1.0) * res
    front_pad = front_cut = back_pad = back_cut = 0
    if t_first > s:
        front_pad = steps(t_first - s, res, "start")
    elif s > t_last:
        raise RuntimeError("Input start > env.end()!")
    else:
        front_cut = steps(s - t_first, res, "start")
    if e > t_last:
        back_pad = steps(e - t_last, res, "end")
    elif t_first > e:
        raise RuntimeError("Input end < env.start()!")
    else:
        back_cut = steps(t_last - e, res, "end")
    front_cut = min(front_cut, n)
    if back_cut > n - front_cut:
        raise ValueError("Decode window end lies before its start.")
    kept = whole[front_cut:n - back_cut]
    zeros = lambda k: np.zeros(k, whole.dtype)
    return s, np.concatenate([zeros(front_pad), kept, zeros(back_pad)])


def outcome(call, env, res, *window):
    wc = vandrel.WaveCache(res)
    try:
        t, wave = call(env, wc, *window)
        result = ("wave", struct.pack("<d", t), wave.dtype.str, wave.tobytes())
    except (ValueError, RuntimeError, MemoryError) as e:
        result = (type(e), str(e))
    return result, repr(wc)


def windows(r, env):
    s, e = env.start(), env.end()
    mid = (s + e) / 2
    return [
        (s, e), (mid, e + 1e-3), (s - 1e-3, mid), (mid, mid + 3e-5),
        (r.uniform(s, e), r.uniform(s, e)),                  # off the grid, maybe inverted
        (round(r.uniform(s, e), 4), round(r.uniform(s, e), 4)),
        (e + 1e-3, e + 2e-3), (s - 2e-3, s - 1e-3),          # past either end
        (s - 1.0, e + 1.0), (mid, mid), (math.nan, mid), (mid, math.nan), (math.inf, mid),
    ]


@pytest.mark.parametrize("seed", range(8))
def test_window_equals_the_cut_whole_decode(seed):
    compared = 0
    for i in range(60):
        r = random.Random(seed * 1000 + i)
        env = tree(r)
        res = r.choice(RES)
        for window in windows(r, env):
            got = outcome(vandrel.decode_envelope, env, res, *window)
            want = outcome(whole_then_cut, env, res, *window)
            assert got == want, (seed, i, window, repr(env))
            compared += 1
    assert compared == 60 * 13


def test_window_of_nested_sums_with_non_finite_scales():
    """Gaps inside a nested sum are zeros that a later factor multiplies:
    0 * inf is NaN in the window exactly as in the whole decode."""
    g = vandrel.Gaussian(0.0, 1e-4, 1.0)
    inner = g + (g >> 2e-3)
    for factor in (math.inf, -math.inf, math.nan, complex(math.inf, 1.0), -0.0):
        env = vandrel.mix((inner >> 0.0) * factor, 40.0, 0.3, True) + g * 0.5
        for window in [(-1e-3, 3e-3), (0.5e-3, 1.5e-3), (1.9e-3, 2.05e-3), (0.1e-3, 0.2e-3)]:
            assert outcome(vandrel.decode_envelope, env, 1e-5, *window) == \
                outcome(whole_then_cut, env, 1e-5, *window)


def test_window_of_a_long_train():
    """Beyond the first few thousand terms a window re-samples the terms it
    needs instead of holding every term's wave: the same bytes either way."""
    r = random.Random(5)
    n = 6000
    times = [i * 2e-4 + r.randrange(10) * 1e-5 for i in range(n)]
    amps = [complex(r.uniform(-1, 1), r.uniform(-1, 1)) for _ in range(n)]
    pulse = vandrel.GaussianDRAG(0.0, 2e-5, 1.0, 0.3, 0.0, 0.0)
    nested = vandrel.Gaussian(0.0, 1e-4, 1.0) + vandrel.Gaussian(1.0, 1e-4, 1.0)
    # Terms past the held ones that only these use: a window that misses
    # them still makes their shape and carrier entries.
    late = vandrel.mix(vandrel.GaussianDRAG(1.1, 3e-5, 0.7, 0.2, 5.0, 0.4), 33.0, 0.2, True)
    env = vandrel.mix(vandrel.align(pulse, times, amps), 20.0, 0.1, False) + (nested >> 0.5) + late
    for window in [(0.1, 0.1003), (1.0, 1.002), (1.19, 1.3), (-0.01, 0.001), (0.5, 0.5001)]:
        assert outcome(vandrel.decode_envelope, env, 1e-5, *window) == \
            outcome(whole_then_cut, env, 1e-5, *window), window


# Warm windows: once a decode of a tree has completed in a cache, later
# windows of that tree in that cache sample only the terms that reach them.
# Everything a caller sees must be as for a window on a cache of its own:
# bytes, start time, dtype, errors, and the cache's entries.

def decoded(env, wc, *window):
    try:
        t, wave = vandrel.decode_envelope(env, wc, *window)
        return ("wave", struct.pack("<d", t), wave.dtype.str, wave.tobytes())
    except (ValueError, RuntimeError, MemoryError) as e:
        return (type(e), str(e))


def assert_cold_equal(env, wc, res, window):
    got = decoded(env, wc, *window)
    want, want_cache = outcome(whole_then_cut, env, res, *window)
    assert got == want, (window, repr(env)[:200])
    assert repr(wc) == want_cache, window


@pytest.mark.parametrize("seed", range(4))
def test_warm_windows_equal_windows_on_a_fresh_cache(seed):
    for i in range(40):
        r = random.Random(seed * 1000 + i + 500)
        env = tree(r)
        res = r.choice(RES)
        wc = vandrel.WaveCache(res)
        s, e = env.start(), env.end()
        # Warmed by a whole decode or by a window (which looks every term up).
        if r.random() < 0.5:
            decoded(env, wc)
        else:
            decoded(env, wc, (s + e) / 2, e)
        for window in windows(r, env) + windows(r, env):
            assert_cold_equal(env, wc, res, window)
        # Another cache of the same resolution knows nothing of the first.
        other = vandrel.WaveCache(res)
        for window in windows(r, env)[:4]:
            assert_cold_equal(env, other, res, window)


def under(wrapper, pulses):
    """A stream whose root is a shift, a product or a mix (which operators
    never put above a sum) over a sum of the given primitives."""
    n = len(pulses)
    records = [vandrel.serialization(p)[8:] for p in pulses]
    links = struct.pack("<I", 1)
    head = {"shift": b"\x0c" + struct.pack("<d", 3.3e-5),
            "product": b"\x0d\x01" + struct.pack("<ff", 0.5, -2.0),
            "mix": b"\x0b"}[wrapper]
    tail = b""
    if wrapper == "mix":
        tail = b"\x0a" + struct.pack("<dddd", -1e-3, 4e-3, 70.0, 0.4) + b"\x00"
        links += struct.pack("<I", n + 2)
    links += b"".join(struct.pack("<I", i + 2) for i in range(n))
    count = n + 2 + (wrapper == "mix")
    return vandrel.deserialization(struct.pack("<Q", count) + head + b"\x0e" + struct.pack("<Q", n)
                                   + b"".join(records) + tail + links)


def train(n, r):
    g = vandrel.GaussianDRAG(0.0, 2e-5, 1.0, 0.3, 0.0, 0.0)
    return [g >> (k * 1.3e-4 + r.randrange(5) * 1e-5) for k in range(n)]


def pulse_windows(env, count=30):
    s, e = env.start(), env.end()
    step = (e - s) / count
    return [(s + k * step, s + (k + 1) * step) for k in range(count)] + \
        [(s - 1e-3, s + 1e-4), (e - 1e-4, e + 1e-3), (e + 1e-3, e + 2e-3), (s - 2e-3, s - 1e-3)]


@pytest.mark.parametrize("root", ["sum", "complex sum", "align", "shift", "product", "mix"])
def test_warm_windows_of_a_train(root):
    r = random.Random(11)
    g = vandrel.Gaussian(0.0, 3e-5, 1.0)
    if root == "sum":
        env = sum(train(300, r)[1:], train(300, r)[0]) + vandrel.Rect(0.0, 0.03, 0.1)
    elif root == "complex sum":
        env = vandrel.mix(sum(train(300, r)[1:], train(300, r)[0]), 20.0, 0.1, False)
    elif root == "align":
        env = vandrel.align(g, [k * 1e-4 for k in range(400)], [1.0 - k * 1e-3 for k in range(400)])
    else:
        env = under(root, [vandrel.Gaussian(k * 2e-4 + (k % 3) * 1e-5, 3e-5, 1.0) for k in range(200)]
                    + [vandrel.Rect(0.0, 0.01, 0.2)])
    wc = vandrel.WaveCache(1e-5)
    decoded(env, wc)
    for window in pulse_windows(env):
        assert_cold_equal(env, wc, 1e-5, window)


def test_a_window_after_an_extension_in_place_sees_the_new_terms():
    # The sum extended in place sits inside another tree, under shifts.
    r = random.Random(3)
    inner = sum(train(20, r)[1:], train(20, r)[0])
    env = vandrel.align(inner, [0.0, 0.004, 0.008])
    wc = vandrel.WaveCache(1e-5)
    decoded(env, wc)
    inner += vandrel.mix(vandrel.Gaussian(0.0031, 5e-5, 0.9), 30.0, 0.0, True)
    for window in pulse_windows(env, 8):
        assert_cold_equal(env, wc, 1e-5, window)
    top = sum(train(50, r)[1:], train(50, r)[0])
    decoded(top, wc)
    top += vandrel.Rect(0.01, 1e-3, 1.0)
    for window in pulse_windows(top, 8):
        assert_cold_equal(top, wc, 1e-5, window)


def shifted_chain(depth, root):
    """A stream of depth zero shifts over a sum whose terms are root's
    pieces: each piece is a primitive, or (pulse, levels) for a chain of
    that many zero shifts over the primitive pulse."""
    u32 = lambda *ix: b"".join(struct.pack("<I", i) for i in ix)
    shift = b"\x0c" + struct.pack("<d", 0.0)
    records, links = [shift] * depth, [u32(i + 1) for i in range(depth)]
    records.append(b"\x0e" + struct.pack("<Q", len(root)))
    tails, terms = [], []
    at = depth + 1
    for piece in root:
        pulse, levels = piece if isinstance(piece, tuple) else (piece, 0)
        terms.append(at)
        records += [shift] * levels + [vandrel.serialization(pulse)[8:]]
        tails += [u32(at + k + 1) for k in range(levels)]
        at += levels + 1
    return vandrel.deserialization(struct.pack("<Q", at) + b"".join(records) + b"".join(links)
                                   + u32(*terms) + b"".join(tails))


def test_a_warm_window_reports_the_depth_of_the_walk_it_spares():
    # A sum just within the limit below a mix; the same sum two levels deeper
    # below a shift and a product. A window that reaches only the shallow
    # term fails as on a fresh cache and as the whole decode.
    near, far = vandrel.Gaussian(0.001, 1e-4, 1.0), vandrel.Gaussian(0.004, 1e-4, 1.0)
    env = shifted_chain(3948, [near, (far, 50)])
    mixed = vandrel.mix(env, 0.0, 0.0, True)
    deeper = (mixed >> 0.0) * 1.0
    wc = vandrel.WaveCache(1e-5)
    assert decoded(mixed, wc)[0] == "wave"
    too_deep = (RuntimeError, "Envelope tree is too deep: more than 4000 nested composites.")
    for cache in (wc, vandrel.WaveCache(1e-5)):
        assert decoded(deeper, cache, 0.0008, 0.0011) == too_deep
    assert decoded(deeper, wc) == too_deep
    # Where the depth fits, the warm window is the cut whole decode.
    assert_cold_equal(mixed, wc, 1e-5, (0.0008, 0.0011))


@pytest.mark.parametrize("seed", range(3))
def test_warm_windows_of_deep_sums_equal_cold_ones(seed):
    """Random sums under chains of shifts around the depth limit, warmed at
    one depth and windowed at another: warm windows give the cut whole
    decode, depth errors included."""
    r = random.Random(seed + 70)
    for _ in range(4):
        pieces = [primitive(r) if r.random() < 0.6 else (primitive(r), r.randrange(1, 60))
                  for _ in range(r.randrange(2, 8))]
        base = r.randrange(3900, 3990)
        res = r.choice(RES)
        wc = vandrel.WaveCache(res)
        decoded(shifted_chain(base, pieces), wc)
        shallow = shifted_chain(1, pieces)  # the same span, without the depth
        for depth in (base - 5, base, base + r.randrange(1, 60)):
            env = shifted_chain(depth, pieces)
            for window in windows(r, shallow)[:6]:
                # The warmed cache holds entries that a decode failing on the
                # depth would not make: the results alone are compared.
                want = outcome(whole_then_cut, env, res, *window)[0]
                assert decoded(env, wc, *window) == want, (depth, window)
