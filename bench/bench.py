"""Decode benchmarks: vandrel against plain NumPy, measured side by side.

Workloads are built once; every timed variant runs in interleaved rounds so
that noise on a shared machine hits all of them alike, and the table reports
medians and ratios from this one run.

    python bench/bench.py [--repeats 7] [--quick]
"""
import argparse
import math
import statistics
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
    args = parser.parse_args()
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

    width = max(len(r[0]) for r in rows)
    print(f"median of {args.repeats} interleaved repeats")
    for label, value, ratio in rows:
        print(f"{label:<{width}}  {value:>12}  {ratio}".rstrip())


if __name__ == "__main__":
    main()
