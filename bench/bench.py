"""Decode benchmarks: vandrel against plain NumPy, measured side by side.

Workloads are built once; every timed variant runs in interleaved rounds so
that noise on a shared machine hits all of them alike, and the table reports
medians and ratios from this one run.

    python bench/bench.py [--repeats 7] [--quick]
"""
import argparse
import json
import math
import os
import statistics
import subprocess
import sys
import time

import numpy as np

import vandrel

TWO_PI = 2 * math.pi


# ----------------------------------------------------------------- workloads

class DriveTrain:
    """W1: GaussianDRAG pulses with complex amplitudes, aligned and mixed."""

    def __init__(self, n, res=5e-4, w=0.02, coef=0.5, spacing=0.05, df=0.1, phase=0.3, seed=1):
        rng = np.random.default_rng(seed)
        self.n, self.res, self.w, self.coef, self.df, self.phase = n, res, w, coef, df, phase
        # sub-sample jitter in whole time quanta, so every offset is exact
        self.dt = spacing * np.arange(n) + rng.integers(0, 50, n) * 1e-5
        self.amp = (rng.uniform(0.5, 1.0, n) * np.exp(1j * rng.uniform(0, TWO_PI, n))).astype(np.complex64)
        self.pulse = vandrel.GaussianDRAG(0.0, w, 1.0, coef, 0.0, 0.0)

    def build(self):
        return vandrel.mix(vandrel.align(self.pulse, self.dt, self.amp), self.df, self.phase, False)

    def build_loop(self):
        """The same train through Python operators, pulse by pulse, then mixed."""
        pulse = self.pulse
        train = 0
        for d, a in zip(self.dt.tolist(), self.amp.tolist()):
            train += (pulse >> d) * a
        return vandrel.mix(train, self.df, self.phase, False)

    def numpy_decode(self, start, length):
        """Baseline A: per pulse, the formula on its own grid, added in place."""
        res, w, coef, df = self.res, self.w, self.coef, self.df
        sigma = w / math.sqrt(8 * math.log(2))
        out = np.zeros(length, np.complex64)
        n_pulse = int(math.floor(6 * w / res + 0.5)) + 2
        k = np.arange(n_pulse)
        for d, a in zip(self.dt, self.amp):
            s = -3 * w + d                          # the pulse's start
            first = math.floor(s / res + 1e-9) if s >= 0 else math.ceil(s / res - 1e-9)
            t = (first + k) * res                   # absolute sample times
            tau = t - d
            g = np.exp(-tau ** 2 / (2 * sigma ** 2))
            env = g * (1 - 1j * coef * tau / sigma ** 2)
            # mix sits above each pulse's shift, so the carrier's phase origin is t = 0
            carrier = np.exp(1j * (-TWO_PI * df * t + self.phase))
            pos = first - round(start / res)
            out[pos:pos + n_pulse] += (a * env * carrier).astype(np.complex64)
        return out

    def accumulated_samples(self):
        return self.n * (int(math.floor(6 * self.w / self.res + 0.5)) + 2)


class FluxTrain:
    """W2: Flattop pulses of four lengths plus Rects, REAL."""

    def __init__(self, n, res=5e-4, seed=2):
        rng = np.random.default_rng(seed)
        self.res = res
        lengths = [0.04, 0.06, 0.08, 0.1]
        train = 0
        for i in range(n):
            t0 = 0.3 * i + int(rng.integers(0, 50)) * 1e-5
            train += vandrel.Flattop(t0, lengths[i % 4], 0.005, 0.005, float(rng.uniform(0.2, 1)))
            train += vandrel.Rect(t0 + 0.15, 0.05, -0.3)
        self.env = train
        # samples the decode accumulates: each Flattop spans tlen + 3 (w_left + w_right)
        count = lambda d: int(math.floor(d / res + 0.5)) + 2
        self.samples = sum(count(lengths[i % 4] + 0.03) + count(0.05) for i in range(n))


def memory_floor(length, accumulated, dtype):
    """Baseline B: zero-fill the output and one vectorised multiply-add over
    as many samples as the decode accumulates."""
    src = np.ones(accumulated, dtype)
    mul = np.ones(accumulated, dtype)
    acc = np.zeros(accumulated, dtype)

    def run():
        out = np.zeros(length, dtype)
        np.multiply(src, mul, out=acc)
        # fold the products into the output window by window, as overlapping
        # pulses would be
        for lo in range(0, accumulated, length):
            chunk = acc[lo:lo + length]
            out[: len(chunk)] += chunk
        return out

    return run


# ------------------------------------------------------- split and segments

class SegmentTrain:
    """S: GaussianDRAG pulses with gaps between them, aligned and mixed as in
    W1, and blocks that tile the train on the grid with their edges between
    pulses: the train renders in segments that are byte for byte its whole
    decode."""

    def __init__(self, n, res=5e-4, w=0.005, spacing=0.04, seed=3):
        rng = np.random.default_rng(seed)
        self.n, self.res, self.spacing = n, res, spacing
        # a pulse spans 6w = 0.03 of every 0.04; sub-sample jitter in whole
        # time quanta, below 0.0005
        dt = spacing * np.arange(n) + spacing / 2 + rng.integers(0, 50, n) * 1e-5
        amp = (rng.uniform(0.5, 1.0, n) * np.exp(1j * rng.uniform(0, TWO_PI, n))).astype(np.complex64)
        pulse = vandrel.GaussianDRAG(0.0, w, 1.0, 0.5, 0.0, 0.0)
        self.env = vandrel.mix(vandrel.align(pulse, dt, amp), 0.1, 0.3, False)

    def blocks(self, count):
        """Starts and ends of count blocks of n / count pulses: each edge lies
        on the grid, 0.005 - jitter (at least 9 samples) after the pulse before."""
        edges = np.round(np.round(np.arange(count + 1) * self.n / count) * self.spacing / self.res) * self.res
        return edges[:-1].copy(), edges[1:].copy()

    def split(self, starts, ends):
        return vandrel.split(self.env, starts, ends)

    def whole(self, starts, ends):
        return vandrel.decode_envelope(self.env, vandrel.WaveCache(self.res))

    def segments(self, starts, ends):
        """split, then each block decoded in its window and dropped, as a
        stream or an AWG upload would consume it."""
        wc = vandrel.WaveCache(self.res)
        samples = 0
        for block, start, end in zip(self.split(starts, ends), starts, ends):
            samples += len(vandrel.decode_envelope(block, wc, start, end)[1])
        return samples


def window(start_time, wave, res, start, end):
    """wave (whose sample 0 is at start_time) on [start, end), zero outside."""
    i0, i1 = round((start - start_time) / res), round((end - start_time) / res)
    out = np.zeros(i1 - i0, wave.dtype)
    lo, hi = max(i0, 0), min(i1, len(wave))
    if lo < hi:
        out[lo - i0:hi - i0] = wave[lo:hi]
    return out


def status_kb(field):
    """A memory figure of this process from /proc/self/status, in kB."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise KeyError(field)


def peak_memory_child(workload, n):
    """Runs in a fresh process: builds an n-pulse SegmentTrain, runs one
    workload once and prints the resident memory before it and its peak.
    The peak (VmHWM; ru_maxrss would also count the memory of the process
    that started this one) is reset after building when the kernel allows it,
    so that it is the workload's own."""
    train = SegmentTrain(n)
    starts, ends = train.blocks(1000)
    before = status_kb("VmRSS")
    try:
        with open("/proc/self/clear_refs", "w") as f:
            f.write("5")
        reset = True
    except OSError:
        reset = False
    result = getattr(train, workload)(starts, ends)
    peak = status_kb("VmHWM")
    del result
    print(json.dumps({"before_kb": before, "peak_kb": peak, "reset": reset}))


def peak_memory(workload, n):
    """Peak resident memory of one run of workload, each in a fresh process."""
    out = subprocess.run([sys.executable, __file__, "--peak-of", workload, "--pulses", str(n)],
                         capture_output=True, text=True, check=True, env=os.environ)
    m = json.loads(out.stdout)
    mb = lambda kb: f"{kb / 1024:.1f}" if kb < 10 * 1024 else f"{kb / 1024:.0f}"
    text = f"peak {mb(m['peak_kb'])} MB"
    if m["reset"]:
        text += f", +{mb(m['peak_kb'] - m['before_kb'])} MB over the train"
    return text


def segment_rows(args):
    """split of long trains into 1,000 blocks, and segmented rendering (split,
    then each block decoded on its own) against one whole decode."""
    small, large = (10_000, 100_000) if args.quick else (100_000, 1_000_000)
    rounds = max(3, args.repeats // 2)
    rows = []

    s_small = SegmentTrain(small)
    starts, ends = s_small.blocks(1000)
    # Reversed, the same blocks are no longer in time order: split tests
    # every piece against every block, as for overlapping blocks.
    r_starts, r_ends = starts[::-1].copy(), ends[::-1].copy()
    t = interleaved({
        "search": lambda: s_small.split(starts, ends),
        "scan": lambda: s_small.split(r_starts, r_ends),
    }, args.repeats)
    rows += [
        (f"S1 split, {small} pulses into 1000 blocks", "", ""),
        ("  blocks in time order: binary search", fmt(t["search"]), peak_memory("split", small)),
        ("  the same blocks reversed: every block tested", fmt(t["scan"]),
         f"scan / search = {t['scan'] / t['search']:.0f}x"),
    ]
    del s_small

    s_large = SegmentTrain(large)
    starts, ends = s_large.blocks(1000)
    # The segments are the whole decode, byte for byte.
    start_time, whole = s_large.whole(starts, ends)
    wc = vandrel.WaveCache(s_large.res)
    for block, a, b in zip(s_large.split(starts, ends), starts, ends):
        part = vandrel.decode_envelope(block, wc, a, b)[1]
        assert part.tobytes() == window(start_time, whole, s_large.res, a, b).tobytes(), \
            f"the segment [{a}, {b}) differs from the whole decode"
    samples = len(whole)
    del whole, wc

    split = interleaved({"split": lambda: s_large.split(starts, ends)}, args.repeats)["split"]
    rows += [
        (f"S2 split, {large} pulses into 1000 blocks", "", ""),
        ("  blocks in time order: binary search", fmt(split),
         ("" if args.quick else "(target <= 200 ms)  ") + peak_memory("split", large)),
    ]
    t = interleaved({
        "whole": lambda: s_large.whole(starts, ends),
        "segments": lambda: s_large.segments(starts, ends),
    }, rounds)
    rows += [
        (f"S3 segments, {large} GaussianDRAG, {samples} samples", "", ""),
        ("  one whole decode", fmt(t["whole"]), peak_memory("whole", large)),
        ("  split + 1000 blocks decoded in their windows", fmt(t["segments"]),
         f"segments / whole = {t['segments'] / t['whole']:.2f}  (target <= 1.5)  "
         f"{peak_memory('segments', large)}"),
    ]
    return rows


# ------------------------------------------------------------------- timing

def interleaved(variants, repeats):
    """Median time of each variant. Each result is dropped right after its
    timing, as in a loop that uses and discards it, so freeing is never
    timed and every variant gets recycled memory alike."""
    times = {name: [] for name in variants}
    for _ in range(repeats):
        for name, fn in variants.items():
            t = time.perf_counter()
            result = fn()
            times[name].append(time.perf_counter() - t)
            del result
    return {name: statistics.median(v) for name, v in times.items()}


def fmt(seconds):
    return f"{seconds * 1e3:9.2f} ms"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("--quick", action="store_true", help="smaller workloads (for testing the script)")
    parser.add_argument("--peak-of", choices=["split", "whole", "segments"], help=argparse.SUPPRESS)
    parser.add_argument("--pulses", type=int, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.peak_of:
        peak_memory_child(args.peak_of, args.pulses)
        return
    n1, n2 = (1000, 200) if args.quick else (10_000, 2_000)
    rows = []

    # W1 -------------------------------------------------------------------
    w1 = DriveTrain(n1)
    env = w1.build()
    warm_cache = vandrel.WaveCache(w1.res)
    start, wave = vandrel.decode_envelope(env, warm_cache)
    ref = w1.numpy_decode(start, len(wave))
    err = np.max(np.abs(wave - ref)) / np.max(np.abs(ref))
    assert err < 1e-4, f"W1 samples disagree with the NumPy baseline: relative error {err:.2e}"
    floor = memory_floor(len(wave), w1.accumulated_samples(), np.complex64)
    t = interleaved({
        "warm": lambda: vandrel.decode_envelope(env, warm_cache),
        "cold": lambda: vandrel.decode_envelope(env, vandrel.WaveCache(w1.res)),
        "numpy": lambda: w1.numpy_decode(start, len(wave)),
        "floor": floor,
    }, args.repeats)
    b = interleaved({
        "align+mix": w1.build,
        "python loop": w1.build_loop,
    }, max(3, args.repeats // 2))
    rows += [
        (f"W1 drive train, {n1} GaussianDRAG, {len(wave)} samples", "", ""),
        ("  vandrel decode, warm cache", fmt(t["warm"]), ""),
        ("  vandrel decode, cold cache", fmt(t["cold"]), f"cold / warm = {t['cold'] / t['warm']:.2f}  (target <= 1.5)"),
        ("  A: NumPy, pulse by pulse", fmt(t["numpy"]), f"A / warm = {t['numpy'] / t['warm']:.1f}x  (target >= 50)"),
        ("  B: memory floor", fmt(t["floor"]), f"warm / B = {t['warm'] / t['floor']:.2f}  (target <= 3)"),
        ("  build: align + mix", fmt(b["align+mix"]), ""),
        ("  build: Python loop of >>, *, +=", fmt(b["python loop"]),
         f"loop / align+mix = {b['python loop'] / b['align+mix']:.1f}x  (target >= 20)"),
        (f"  max relative error against A: {err:.1e}", "", ""),
    ]

    # W2 -------------------------------------------------------------------
    w2 = FluxTrain(n2)
    warm2 = vandrel.WaveCache(w2.res)
    start2, wave2 = vandrel.decode_envelope(w2.env, warm2)
    floor2 = memory_floor(len(wave2), w2.samples, np.float32)
    t2 = interleaved({
        "warm": lambda: vandrel.decode_envelope(w2.env, warm2),
        "cold": lambda: vandrel.decode_envelope(w2.env, vandrel.WaveCache(w2.res)),
        "floor": floor2,
    }, args.repeats)
    rows += [
        (f"W2 flux train, {n2} Flattop + {n2} Rect, {len(wave2)} samples", "", ""),
        ("  vandrel decode, warm cache", fmt(t2["warm"]), ""),
        ("  vandrel decode, cold cache", fmt(t2["cold"]), f"cold / warm = {t2['cold'] / t2['warm']:.2f}"),
        ("  B: memory floor", fmt(t2["floor"]), f"warm / B = {t2['warm'] / t2['floor']:.2f}"),
    ]

    rows += segment_rows(args)

    width = max(len(r[0]) for r in rows)
    print(f"median of {args.repeats} interleaved repeats")
    for label, value, ratio in rows:
        print(f"{label:<{width}}  {value:>12}  {ratio}".rstrip())


if __name__ == "__main__":
    main()
