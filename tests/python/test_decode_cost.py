"""What a decode costs in memory follows what was asked for, also for trees
read from small hand-made streams: a chain of nested sums holds about two
spans at a time, and a carrier whose sample count differs from its pulse's
makes one ramp per distinct carrier, not one per reference.

Each case runs in a child process and reports the growth of its peak
resident memory over the decode; the defect each case guards against costs
tens to hundreds of times the allowed figure."""
import struct
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import vandrel
from sanitize_support import skip_under_sanitizers

MB = 1 << 20


def u64(n):
    return struct.pack("<Q", n)


def u32(*ix):
    return b"".join(struct.pack("<I", i) for i in ix)


def rect(t0, tlen):
    return b"\x04" + struct.pack("<ddf", t0, tlen, 1.0)


def carrier(start, end, df):
    return b"\x0a" + struct.pack("<dddd", start, end, df, 0.0) + b"\x01"


def sum_chain(depth, samples, res):
    """depth one-child sums over one Rect of `samples` samples."""
    recs = [b"\x0e" + u64(1)] * depth + [rect(0.0, (samples - 2) * res)]
    links = b"".join(u32(i + 1) for i in range(depth))
    return u64(len(recs)) + b"".join(recs) + links


def shared_mix_chain(links, depth, samples, res, carrier_span):
    """A sum with `links` references to one chain of `depth` mixes over a
    Rect; every mix's carrier spans carrier_span, not the Rect."""
    recs = ([b"\x0e" + u64(links)] + [b"\x0b"] * depth
            + [rect(0.0, (samples - 2) * res), carrier(0.0, carrier_span, 5.0)])
    out = u32(*([1] * links))
    for i in range(depth):
        out += u32(i + 2, depth + 2)
    return u64(len(recs)) + b"".join(recs) + out


PEAK_GROWTH = textwrap.dedent("""
    import sys, vandrel
    env = vandrel.deserialization(bytes.fromhex(sys.argv[1]))
    wc = vandrel.WaveCache(float(sys.argv[2]))
    window = [float(x) for x in sys.argv[3:]]
    def hwm():
        with open("/proc/self/status") as f:
            return next(int(l.split()[1]) for l in f if l.startswith("VmHWM")) * 1024
    with open("/proc/self/clear_refs", "w") as f:
        f.write("5")
    before = hwm()
    t, wave = vandrel.decode_envelope(env, wc, *window)
    print(hwm() - before, wave.nbytes)
""")


def peak_growth(stream, res, *window):
    out = subprocess.run([sys.executable, "-c", PEAK_GROWTH, stream.hex(), repr(res),
                          *map(repr, window)], capture_output=True, text=True, check=True)
    growth, nbytes = map(int, out.stdout.split())
    return growth, nbytes


@skip_under_sanitizers
@pytest.mark.parametrize("window", [(), (2e-5, 3.0)])
def test_a_chain_of_nested_sums_holds_about_two_spans(window):
    res, samples = 1e-5, 400_000
    one, _ = peak_growth(sum_chain(1, samples, res), res, *window)
    growth, _ = peak_growth(sum_chain(60, samples, res), res, *window)
    # Every level's buffer alive at once would add 59 spans to the one sum.
    assert growth <= one + 4 * samples + 4 * MB, (growth, one)


@skip_under_sanitizers
@pytest.mark.parametrize("window", [(), (2e-4, 0.3)])
def test_a_shared_mix_chain_makes_one_ramp_per_carrier(window):
    res, samples = 1e-4, 4000
    matched, _ = peak_growth(shared_mix_chain(100, 50, samples, res, (samples - 2) * res),
                             res, *window)
    growth, _ = peak_growth(shared_mix_chain(100, 50, samples, res, 2 * res), res, *window)
    # One ramp of the pulse's length per reference and level would take
    # 100 * 50 * 32 KB more than carriers that span their pulse.
    assert growth <= matched + 4 * MB, (growth, matched)


def test_nested_sums_decode_like_their_one_pulse():
    res = 1e-5
    env = vandrel.deserialization(sum_chain(40, 1000, res))
    t, wave = vandrel.decode_envelope(env, vandrel.WaveCache(res))
    t1, alone = vandrel.decode_envelope(vandrel.Rect(0.0, 998 * res, 1.0), vandrel.WaveCache(res))
    assert t == t1 and wave.tobytes() == alone.tobytes()


def off_by_one_shift(tlen, res):
    """A shift after which the pulse's carrier, spanning the shifted pulse,
    rounds to one sample fewer than the pulse itself."""
    for k in range(1, 10_000):
        s = k * 0.37
        if (s + tlen) - s < tlen:
            return s
    raise AssertionError("no such shift")


def test_carriers_of_one_key_keep_their_own_frequency():
    # Two carriers whose frequencies quantise to one cache key, each over a
    # pulse whose sample count differs from its carrier's: each is sampled
    # with its own exact frequency, as when decoded alone.
    res, tlen = 0.5, 10.25
    s = off_by_one_shift(tlen, res)
    pulse = vandrel.Rect(0.0, tlen, 1.0) >> s
    a = vandrel.mix(pulse, 0.01, 0.0, True)
    b = vandrel.mix(pulse, 0.01 + 2e-7, 0.0, True)
    t, both = vandrel.decode_envelope(a + b, vandrel.WaveCache(res))
    ta, wa = vandrel.decode_envelope(a, vandrel.WaveCache(res))
    tb, wb = vandrel.decode_envelope(b, vandrel.WaveCache(res))
    assert t == ta == tb
    assert both.tobytes() == ((np.zeros_like(wa) + wa) + wb).tobytes()
    assert wa.tobytes() != wb.tobytes()
