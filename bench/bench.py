"""Decode and build benchmarks: vandrel against plain NumPy, in three memory regimes.

Every figure comes from this one run, with the contenders of a regime timed
in interleaved rounds so that noise on a shared machine hits all of them
alike; the table reports medians and ratios within a regime.

- drop: in this process; each result is dropped right after its timing, so
  the next round recycles warm memory.
- keep: in a fresh child process; every result is held until the end of the
  rounds, so each round asks for new memory.
- one-shot: each contender builds and decodes once in its own fresh child
  process and keeps its result; children run in interleaved rounds.

Page faults are `ru_minflt` deltas per phase. Footprints are RSS growth over
the build in a fresh child, with the growth of the C heap in use beside it.

The last section (bench/cost_rows.py) puts four decodes that ask for little
beside twins that ask for the same work plainly, each in a fresh process;
`--section cost` prints it alone.

    python bench/bench.py [--repeats 7] [--quick] [--section all|cost]
"""
import argparse
import ctypes
import json
import math
import os
import resource
import statistics
import subprocess
import sys
import time

import numpy as np

import vandrel

import cost_rows

TWO_PI = 2 * math.pi
QUANTUM = 1e-5
LABEL = 38          # width of the row labels
CHILD_TIMEOUT = 600


# ------------------------------------------------------------ measurements

def minflt():
    return resource.getrusage(resource.RUSAGE_SELF).ru_minflt


def rss_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def peak_rss_bytes():
    """This process's RSS high-water mark. VmHWM starts afresh at exec,
    where ru_maxrss carries the parent's peak over into a child."""
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmHWM in /proc/self/status")


class _MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in (
        "arena", "ordblks", "smblks", "hblks", "hblkhd",
        "usmblks", "fsmblks", "uordblks", "fordblks", "keepcost")]


def _heap_in_use_fn():
    try:
        fn = ctypes.CDLL(None).mallinfo2
    except (AttributeError, OSError):
        return None
    fn.restype = _MallInfo2
    return fn


_mallinfo2 = _heap_in_use_fn()


def heap_in_use():
    """Bytes the C heap has handed out and not taken back (glibc), or None.
    Counts what the tree holds, unlike RSS, which counts pages touched."""
    if _mallinfo2 is None:
        return None
    info = _mallinfo2()
    return info.uordblks + info.hblkhd


def measured(fn):
    """(result, seconds, minor page faults) of one call."""
    f0 = minflt()
    t0 = time.perf_counter()
    result = fn()
    t1 = time.perf_counter()
    return result, t1 - t0, minflt() - f0


def measured_into(report, phase, fn):
    """Calls fn once and records its wall time, page faults and CPU time
    (user + system, which is where page faults are paid) under phase."""
    c0 = time.process_time()
    result, report[f"{phase}_s"], report[f"{phase}_faults"] = measured(fn)
    report[f"{phase}_cpu"] = time.process_time() - c0
    return result


# ----------------------------------------------------------------- workloads

def grid_start(t, res):
    """(index of the grid point at or toward zero from t, sub-sample offset),
    with t counted in time quanta as the decoder counts it."""
    q = int(round(t / QUANTUM))
    rq = int(round(res / QUANTUM))
    whole = abs(q) // rq * (1 if q >= 0 else -1)
    return whole, (q - whole * rq) * QUANTUM


def erf(x):
    """Vectorised erf (Abramowitz and Stegun 7.1.26, error below 1.5e-7):
    what a NumPy user without SciPy writes."""
    a = np.abs(x)
    t = 1.0 / (1.0 + 0.3275911 * a)
    poly = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))))
    return np.copysign(1.0 - poly * np.exp(-a * a), x)


class DriveTrain:
    """W1: GaussianDRAG pulses with complex amplitudes, aligned and mixed."""

    name = "W1"
    dtype = np.complex64
    build_label = "align + mix"

    def __init__(self, n, res=5e-4, w=0.02, coef=0.5, spacing=0.05, df=0.1, phase=0.3, seed=1):
        rng = np.random.default_rng(seed)
        self.n, self.res, self.w, self.coef, self.df, self.phase = n, res, w, coef, df, phase
        # sub-sample jitter in whole time quanta, so every offset is exact
        self.dt = spacing * np.arange(n) + rng.integers(0, 50, n) * 1e-5
        self.amp = (rng.uniform(0.5, 1.0, n) * np.exp(1j * rng.uniform(0, TWO_PI, n))).astype(np.complex64)
        self.pulse = vandrel.GaussianDRAG(0.0, w, 1.0, coef, 0.0, 0.0)

    def title(self, samples):
        return f"W1 drive train, {self.n} GaussianDRAG, {samples} samples"

    def pulses(self):
        return self.n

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
    """W2: Flattop pulses of four lengths plus Rects, REAL, added one by one."""

    name = "W2"
    dtype = np.float32
    build_label = "loop of +="
    lengths = (0.04, 0.06, 0.08, 0.1)
    edge = 0.005          # w_left = w_right of every Flattop
    rect = (0.15, 0.05, -0.3)   # offset from the Flattop's t0, length, amplitude

    def __init__(self, n, res=5e-4, seed=2):
        rng = np.random.default_rng(seed)
        self.n, self.res = n, res
        self.t0 = [0.3 * i + int(rng.integers(0, 50)) * 1e-5 for i in range(n)]
        self.tlen = [self.lengths[i % 4] for i in range(n)]
        self.amp = [float(rng.uniform(0.2, 1)) for _ in range(n)]

    def title(self, samples):
        return f"W2 flux train, {self.n} Flattop + {self.n} Rect, {samples} samples"

    def pulses(self):
        return 2 * self.n

    def build(self):
        e = self.edge
        off, rlen, ramp = self.rect
        train = 0
        for t0, tlen, amp in zip(self.t0, self.tlen, self.amp):
            train += vandrel.Flattop(t0, tlen, e, e, amp)
            train += vandrel.Rect(t0 + off, rlen, ramp)
        return train

    def _count(self, duration):
        return int(math.floor(duration / self.res + 0.5)) + 2

    def numpy_decode(self, start, length):
        """Baseline A: per pulse, the formula on its own grid, added in place."""
        res, e = self.res, self.edge
        off, rlen, ramp = self.rect
        out = np.zeros(length, np.float32)
        origin = round(start / res)
        scale = 2 * math.sqrt(math.log(2)) / e
        n_rect = self._count(rlen)
        s_rect = np.arange(n_rect) * res
        for t0, tlen, amp in zip(self.t0, self.tlen, self.amp):
            first, x = grid_start(t0 - 3 * e, res)
            n = self._count(tlen + 6 * e)
            s = np.arange(n) * res                  # times from the pulse's grid start
            left = 3 * e + x                        # edges of the block on that clock
            env = 0.5 * (erf((left + tlen - s) * scale) - erf((left - s) * scale))
            pos = first - origin
            out[pos:pos + n] += (amp * env).astype(np.float32)
            first, x = grid_start(t0 + off, res)
            u = s_rect - x
            pos = first - origin
            out[pos:pos + n_rect] += np.where((u >= 0) & (u < rlen), np.float32(ramp), np.float32(0))
        return out

    def accumulated_samples(self):
        return sum(self._count(tlen + 6 * self.edge) + self._count(self.rect[1]) for tlen in self.tlen)


WORKLOADS = {"W1": DriveTrain, "W2": FluxTrain}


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

    @property
    def mid(self):
        """A grid time in the middle of the train."""
        return round(self.spacing * self.n / 2 / self.res) * self.res

    def window(self, starts, ends, wc=None):
        """A 1,000-sample window from the middle of the train."""
        t = self.mid
        return vandrel.decode_envelope(self.env, wc or vandrel.WaveCache(self.res), t, t + 1000 * self.res)

    def segments(self, starts, ends):
        """split, then each block decoded in its window and dropped, as a
        stream or an AWG upload would consume it."""
        wc = vandrel.WaveCache(self.res)
        samples = 0
        for block, start, end in zip(self.split(starts, ends), starts, ends):
            samples += len(vandrel.decode_envelope(block, wc, start, end)[1])
        return samples


class DriveWindow:
    """W1's train with pulses 0.13 apart (about 260 samples per pulse) and a
    1,000-sample window in its middle."""

    def __init__(self, n):
        work = DriveTrain(n, spacing=0.13)
        self.res = work.res
        self.env = work.build()
        self.mid = round((self.env.start() + self.env.end()) / 2 / self.res) * self.res

    def blocks(self, count):
        return None, None

    def whole(self, starts, ends):
        return vandrel.decode_envelope(self.env, vandrel.WaveCache(self.res))

    def window(self, starts, ends, wc=None):
        return vandrel.decode_envelope(self.env, wc or vandrel.WaveCache(self.res),
                                       self.mid, self.mid + 1000 * self.res)


TRAINS = {"S": SegmentTrain, "W1": DriveWindow}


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


def peak_memory_child(workload, n, kind="S"):
    """Runs in a fresh process: builds an n-pulse train (SegmentTrain, or
    DriveWindow for kind W1), runs one
    workload once and prints the resident memory before it and its peak.
    The peak (VmHWM; ru_maxrss would also count the memory of the process
    that started this one) is reset after building when the kernel allows it,
    so that it is the workload's own."""
    train = TRAINS[kind](n)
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


def peak_memory(workload, n, kind="S"):
    """Peak resident memory of one run of workload, each in a fresh process."""
    out = subprocess.run([sys.executable, __file__, "--peak-of", workload, "--pulses", str(n),
                          "--train", kind],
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
    t = median_seconds({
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

    split = median_seconds({"split": lambda: s_large.split(starts, ends)}, args.repeats)["split"]
    rows += [
        (f"S2 split, {large} pulses into 1000 blocks", "", ""),
        ("  blocks in time order: binary search", fmt(split),
         ("" if args.quick else "(target <= 200 ms)  ") + peak_memory("split", large)),
    ]
    t = median_seconds({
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


def fmt(seconds):
    return f"{seconds * 1e3:9.2f} ms"


def median_seconds(variants, repeats):
    """Median seconds of each variant over interleaved rounds."""
    return {name: m["s"] for name, m in interleaved(variants, repeats).items()}


def window_row(kind, n, args, title, target=""):
    """A 1,000-sample window of an n-pulse train against its whole decode,
    both through a warm cache; peak memory of each in a fresh process with
    a new cache."""
    train = TRAINS[kind](n)
    wc = vandrel.WaveCache(train.res)
    start_time, whole = train.whole(None, None)
    t_win, part = train.window(None, None, wc)
    assert part.tobytes() == window(start_time, whole, train.res, train.mid,
                                    train.mid + 1000 * train.res).tobytes()
    samples = len(whole)
    del whole, part
    t = median_seconds({
        "whole": lambda: vandrel.decode_envelope(train.env, wc),
        "window": lambda: train.window(None, None, wc),
    }, max(3, args.repeats // 2))
    return [
        (title.format(samples=samples), "", ""),
        ("  one whole decode, warm cache", fmt(t["whole"]), peak_memory("whole", n, kind)),
        ("  the window, warm cache", fmt(t["window"]),
         f"window / whole = {t['window'] / t['whole']:.3f}  {target}{peak_memory('window', n, kind)}"),
    ]


def sweep_rows(kind, n, args):
    """The train swept as 200 consecutive windows through a warm cache (as a
    viewer scrolls it, or a waveform memory takes it block by block) against
    one whole decode; the windows put together are the whole decode, byte for
    byte. And what a sum keeps for warm windows: the heap a second train of
    the same shapes holds after its whole decode, per pulse."""
    train = TRAINS[kind](n)
    wc = vandrel.WaveCache(train.res)
    start_time, whole = vandrel.decode_envelope(train.env, wc)
    edges = start_time + train.res * np.round(np.linspace(0, len(whole), 201))

    def sweep():
        return [vandrel.decode_envelope(train.env, wc, a, b)[1] for a, b in zip(edges[:-1], edges[1:])]

    assert np.concatenate(sweep()).tobytes() == whole.tobytes(), "the sweep differs from the whole decode"
    samples = len(whole)
    del whole
    t = median_seconds({
        "whole": lambda: vandrel.decode_envelope(train.env, wc),
        "sweep": sweep,
    }, max(3, args.repeats // 2))
    held = ""
    if heap_in_use() is not None:
        other = TRAINS[kind](n)
        h0 = heap_in_use()
        vandrel.decode_envelope(other.env, wc)
        held = f"index kept by the sum: {(heap_in_use() - h0) / n:.1f} bytes per pulse"
    return [
        (f"{kind} sweep of {n} pulses as 200 windows, {samples} samples", "", ""),
        ("  one whole decode, warm cache", fmt(t["whole"]), held),
        ("  200 consecutive windows, warm cache", fmt(t["sweep"]),
         f"sweep / whole = {t['sweep'] / t['whole']:.2f}  (target <= 1.5)"),
    ]


def window_rows(args):
    """Windows of S trains of growing length, then of a drive train with long
    pulses: most of its whole decode is evaluating samples, which a window
    skips outside its range."""
    sizes = (1_000, 10_000, 100_000) if args.quick else (10_000, 100_000, 1_000_000)
    rows = []
    for n in sizes:
        rows += window_row("S", n, args, f"S4 window of 1000 samples, {n} pulses, {{samples}} samples",
                           "(target <= 0.01)  " if n == sizes[-1] else "")
    rows += sweep_rows("S", sizes[-1], args)
    n = 20_000 if args.quick else 200_000
    rows += window_row("W1", n, args, f"W1 window of 1000 samples, {n} pulses 0.13 apart, {{samples}} samples",
                       "(target <= 0.01)  ")
    rows += sweep_rows("W1", n, args)
    return rows


def decode_contenders(work, start, length, keep):
    """The timed contenders of the drop and keep regimes, in round order.
    The warm cache is warmed here; a cold decode makes its own cache, which
    keep holds with the result."""
    env = work.build()
    warm_cache = vandrel.WaveCache(work.res)
    vandrel.decode_envelope(env, warm_cache)
    floor = memory_floor(length, work.accumulated_samples(), work.dtype)

    def cold():
        cache = vandrel.WaveCache(work.res)
        result = vandrel.decode_envelope(env, cache)
        return (cache, result) if keep else result

    return {
        "build": work.build,
        "warm": lambda: vandrel.decode_envelope(env, warm_cache),
        "cold": cold,
        "numpy": lambda: work.numpy_decode(start, length),
        "floor": floor,
    }


# ------------------------------------------------------------------- timing

def interleaved(variants, repeats, keep=False):
    """Median time and median page faults of each variant over interleaved
    rounds. Without keep, each result is dropped right after its timing, as
    in a loop that uses and discards it, so freeing is never timed and every
    variant gets recycled memory alike; with keep, every result is held
    until all rounds are done."""
    times = {name: [] for name in variants}
    faults = {name: [] for name in variants}
    held = []
    for _ in range(repeats):
        for name, fn in variants.items():
            result, seconds, flt = measured(fn)
            times[name].append(seconds)
            faults[name].append(flt)
            if keep:
                held.append(result)
            del result
    out = {name: {"s": statistics.median(times[name]), "faults": statistics.median(faults[name])}
           for name in variants}
    del held
    return out


def run_child(spec, timeout=CHILD_TIMEOUT):
    """Runs this script in a fresh interpreter in child mode; returns its JSON."""
    proc = subprocess.run([sys.executable, os.path.abspath(__file__), "--child", json.dumps(spec)],
                          capture_output=True, text=True, timeout=timeout)
    if proc.returncode != 0:
        raise RuntimeError(f"child {spec} failed:\n{proc.stderr}")
    return json.loads(proc.stdout.strip().splitlines()[-1])


def child_main(spec):
    """Entry point of a child process: one measurement, reported as JSON."""
    mode = spec["mode"]
    if mode == "one-shot":
        report = child_one_shot(spec)
    elif mode == "keep":
        report = child_keep(spec)
    elif mode == "footprint":
        report = child_footprint(spec)
    else:
        raise ValueError(mode)
    print(json.dumps(report))


def child_one_shot(spec):
    """Builds and decodes once (vandrel) or decodes once (NumPy baselines),
    keeping the result, in this fresh process."""
    work = WORKLOADS[spec["workload"]](spec["n"])
    report = {"rss_before": rss_bytes()}
    held = []
    if spec["contender"] == "vandrel":
        heap0, rss0 = heap_in_use(), rss_bytes()
        env = measured_into(report, "build", work.build)
        heap1, rss1 = heap_in_use(), rss_bytes()
        report["tree_rss"] = rss1 - rss0
        report["tree_heap"] = None if heap0 is None else heap1 - heap0
        cache = vandrel.WaveCache(work.res)
        result = measured_into(report, "decode", lambda: vandrel.decode_envelope(env, cache))
        held += [env, cache, result]
    elif spec["contender"] == "numpy":
        result = measured_into(report, "decode", lambda: work.numpy_decode(spec["start"], spec["length"]))
        held.append(result)
    else:
        floor = memory_floor(spec["length"], work.accumulated_samples(), work.dtype)
        report["rss_before"] = rss_bytes()
        result = measured_into(report, "decode", floor)
        held.append(result)
    report["peak_rss"] = peak_rss_bytes()
    return report


def child_keep(spec):
    """The keep regime of one workload, in this fresh process."""
    work = WORKLOADS[spec["workload"]](spec["n"])
    variants = decode_contenders(work, spec["start"], spec["length"], keep=True)
    return interleaved(variants, spec["repeats"], keep=True)


def child_footprint(spec):
    """Builds W1's align + mix train of n pulses once, then optionally
    decodes it once with a fresh cache; reports time, RSS growth and heap
    growth of the build, and the peak RSS."""
    work = DriveTrain(spec["n"])
    heap0, rss0 = heap_in_use(), rss_bytes()
    report = {"rss_before": rss0}
    env = measured_into(report, "build", work.build)
    heap1, rss1 = heap_in_use(), rss_bytes()
    report["tree_rss"] = rss1 - rss0
    report["tree_heap"] = None if heap0 is None else heap1 - heap0
    if spec.get("decode"):
        cache = vandrel.WaveCache(work.res)
        result = measured_into(report, "decode", lambda: vandrel.decode_envelope(env, cache))
        report["samples"] = len(result[1])
    report["peak_rss"] = peak_rss_bytes()
    return report


def median_of(reports, key):
    values = [r[key] for r in reports if r.get(key) is not None]
    return statistics.median(values) if values else None


# ----------------------------------------------------------------- printing

def ms(seconds):
    return f"{seconds * 1e3:9.2f}"


def mb(nbytes):
    return f"{nbytes / 2 ** 20:.1f} MB"


def cell(entry):
    """ms and faults of one regime's median, or blanks."""
    if entry is None:
        return f"{'-':>9} {'-':>7}"
    return f"{ms(entry['s'])} {entry['faults']:7.0f}"


def ratio_cell(value, spec=".1f", suffix="x"):
    return f"{'-':>17}" if value is None else f"{format(value, spec) + suffix:>17}"


def regime_header(title):
    return [title,
            f"{'':<{LABEL}}{'drop':>17}{'keep':>17}{'one-shot':>17}",
            f"{'':<{LABEL}}" + f"{'ms':>9} {'faults':>7}" * 3]


def row(label, entries, note=""):
    text = f"  {label:<{LABEL - 2}}" + "".join(cell(e) for e in entries)
    return (text + ("  " + note if note else "")).rstrip()


def ratio_row(label, values, note="", spec=".1f", suffix="x"):
    text = f"  {label:<{LABEL - 2}}" + "".join(ratio_cell(v, spec, suffix) for v in values)
    return (text + ("  " + note if note else "")).rstrip()


# ---------------------------------------------------------------- sections

def check_against_numpy(work):
    """Decodes once and compares with baseline A; returns (start, length, error)."""
    start, wave = vandrel.decode_envelope(work.build(), vandrel.WaveCache(work.res))
    ref = work.numpy_decode(start, len(wave))
    err = float(np.max(np.abs(wave - ref)) / np.max(np.abs(ref)))
    assert err < 1e-4, f"{work.name} samples disagree with the NumPy baseline: relative error {err:.2e}"
    return start, len(wave), err


def regime_drop(work, start, length, repeats):
    return interleaved(decode_contenders(work, start, length, keep=False), repeats)


def regime_keep(work, start, length, repeats):
    return run_child({"mode": "keep", "workload": work.name, "n": work.n,
                      "start": start, "length": length, "repeats": repeats})


def regime_one_shot(works, geometry, repeats):
    """Fresh children in interleaved rounds: per round, per workload,
    vandrel, NumPy and the floor once each. Returns per workload the
    median of each quantity over the rounds."""
    reports = {w.name: {c: [] for c in ("vandrel", "numpy", "floor")} for w in works}
    for _ in range(repeats):
        for work in works:
            start, length = geometry[work.name]
            for contender in ("vandrel", "numpy", "floor"):
                reports[work.name][contender].append(run_child({
                    "mode": "one-shot", "workload": work.name, "n": work.n, "contender": contender,
                    "start": start, "length": length}))
    out = {}
    for name, by in reports.items():
        v = by["vandrel"]
        for r in v:
            for key in ("s", "faults", "cpu"):
                r[f"total_{key}"] = r[f"build_{key}"] + r[f"decode_{key}"]
        out[name] = {
            "build": {"s": median_of(v, "build_s"), "faults": median_of(v, "build_faults")},
            "cold": {"s": median_of(v, "decode_s"), "faults": median_of(v, "decode_faults")},
            "total": {"s": median_of(v, "total_s"), "faults": median_of(v, "total_faults")},
            "numpy": {"s": median_of(by["numpy"], "decode_s"), "faults": median_of(by["numpy"], "decode_faults")},
            "floor": {"s": median_of(by["floor"], "decode_s"), "faults": median_of(by["floor"], "decode_faults")},
            "tree_rss": median_of(v, "tree_rss"),
            "tree_heap": median_of(v, "tree_heap"),
            "cpu": {"build": median_of(v, "build_cpu"), "cold": median_of(v, "decode_cpu"),
                    "total": median_of(v, "total_cpu"), "numpy": median_of(by["numpy"], "decode_cpu"),
                    "floor": median_of(by["floor"], "decode_cpu")},
            "peak_rss": {c: median_of(by[c], "peak_rss") for c in by},
            "rss_before": {c: median_of(by[c], "rss_before") for c in by},
        }
    return out


def with_total(regime):
    """Adds build + cold decode to an in-process regime's medians (the sum
    of the two medians)."""
    regime = dict(regime)
    regime["total"] = {"s": regime["build"]["s"] + regime["cold"]["s"],
                       "faults": regime["build"]["faults"] + regime["cold"]["faults"]}
    return regime


def regime_table(work, samples, err, drop, keep, shot, targets):
    """Rows of one workload: each contender's ms and faults in the three
    regimes, then the ratios within each regime."""
    regimes = [with_total(drop), with_total(keep), shot]
    get = lambda key: [r.get(key) for r in regimes]
    t = lambda r, key: None if r.get(key) is None else r[key]["s"]
    rows = regime_header(work.title(samples))
    rows += [
        row(f"vandrel build, {work.build_label}", get("build")),
        row("vandrel decode, warm cache", get("warm")),
        row("vandrel decode, cold cache", get("cold")),
        row("vandrel build + cold decode", get("total"), targets.get("faults", "")),
        row("A: NumPy, pulse by pulse", get("numpy")),
        row("B: memory floor", get("floor")),
        ratio_row("A / warm decode", [None if t(r, "warm") is None else t(r, "numpy") / t(r, "warm") for r in regimes],
                  targets.get("a_warm", "")),
        ratio_row("A / (build + cold decode)", [t(r, "numpy") / t(r, "total") for r in regimes],
                  targets.get("a_total", "")),
        ratio_row("warm decode / B", [None if t(r, "warm") is None else t(r, "warm") / t(r, "floor") for r in regimes],
                  targets.get("warm_b", ""), spec=".2f", suffix=""),
        ratio_row("(build + cold decode) / B", [t(r, "total") / t(r, "floor") for r in regimes],
                  targets.get("total_b", ""), spec=".2f", suffix=""),
        ratio_row("cold / warm decode", [None if t(r, "warm") is None else t(r, "cold") / t(r, "warm") for r in regimes],
                  targets.get("cold_warm", ""), spec=".2f", suffix=""),
    ]
    cpu = shot["cpu"]
    rows.append(f"  CPU ms (user + system), one-shot: build {ms(cpu['build']).strip()}, "
                f"cold decode {ms(cpu['cold']).strip()}, A {ms(cpu['numpy']).strip()}, "
                f"B {ms(cpu['floor']).strip()}; A / both {cpu['numpy'] / cpu['total']:.1f}x, "
                f"both / B {cpu['total'] / cpu['floor']:.2f}")
    n = work.pulses()
    heap = shot["tree_heap"]
    rows.append(f"  built train (one-shot): RSS growth {shot['tree_rss'] / n:.0f} B/pulse"
                + ("" if heap is None else f", C heap in use {heap / n:.0f} B/pulse"))
    pk, before = shot["peak_rss"], shot["rss_before"]
    rows.append("  peak RSS (one-shot): " + ", ".join(
        f"{label} {mb(pk[c])} (from {mb(before[c])})"
        for c, label in (("vandrel", "vandrel"), ("numpy", "A"), ("floor", "B"))))
    rows.append(f"  max relative error against A: {err:.1e}")
    return rows


def build_loop_rows(work, repeats):
    """W1's train through align + mix against a Python loop of >>, * and +=."""
    b = interleaved({"align+mix": work.build, "python loop": work.build_loop}, repeats)
    return [
        f"  build, drop regime: align + mix {ms(b['align+mix']['s']).strip()} ms, Python loop of >>, *, += "
        f"{ms(b['python loop']['s']).strip()} ms, loop / align+mix = "
        f"{b['python loop']['s'] / b['align+mix']['s']:.1f}x  (target >= 20)",
    ]


def footprint_rows(n_small, n_large, repeats):
    """W1's align + mix train of n_small pulses (build footprint) and of
    n_large pulses (build, footprint, decode, peak RSS), each in fresh
    children, median over the children."""
    rows = []
    small = [run_child({"mode": "footprint", "n": n_small}) for _ in range(repeats)]
    rss, heap = median_of(small, "tree_rss"), median_of(small, "tree_heap")
    rows.append(f"W1 train of {n_small} pulses, built in a fresh child (median of {repeats})")
    rows.append(f"  bytes per pulse, RSS growth over the build {rss / n_small:9.0f}  (target <= 256)")
    if heap is not None:
        rows.append(f"  bytes per pulse, C heap in use            {heap / n_small:9.0f}")
    large = [run_child({"mode": "footprint", "n": n_large, "decode": True}) for _ in range(repeats)]
    samples = large[0]["samples"]
    rows.append(f"W1 train of {n_large} pulses, {samples} samples, built and decoded once in a fresh child "
                f"(median of {repeats})")
    rows.append(f"  build: align + mix                {ms(median_of(large, 'build_s'))} ms  (target <= 300)")
    rows.append(f"  bytes per pulse, RSS growth        {median_of(large, 'tree_rss') / n_large:9.0f}")
    if heap is not None:
        rows.append(f"  bytes per pulse, C heap in use     {median_of(large, 'tree_heap') / n_large:9.0f}")
    rows.append(f"  decode, cold cache                {ms(median_of(large, 'decode_s'))} ms")
    rows.append(f"  CPU time (user + system), build + decode {ms(median_of(large, 'build_cpu')).strip()} "
                f"+ {ms(median_of(large, 'decode_cpu')).strip()} ms")
    rows.append(f"  page faults, build + decode       {median_of(large, 'build_faults'):9.0f} "
                f"+ {median_of(large, 'decode_faults'):.0f}")
    rows.append(f"  peak RSS                          {mb(median_of(large, 'peak_rss')):>12} "
                f"(from {mb(median_of(large, 'rss_before'))} before the build)")
    return rows


def sum_rows(sizes, repeats, budget=60.0):
    """Python's sum() over n pulses against a loop of +=. sum() adds one
    pulse at a time to a growing sum; while that costs time quadratic in n,
    a size whose predicted time (four times the previous size's per
    doubling) exceeds the budget is skipped, and one whose rounds together
    would take more than a third of it is timed once."""
    pulse = vandrel.GaussianDRAG(0.0, 0.02, 1.0, 0.5, 0.0, 0.0)
    rows = [f"sum() of pulses (pulse >> d) * a against a loop of +="]
    last = None

    def loop(pulses):
        train = 0
        for p in pulses:
            train += p
        return train

    for n in sizes:
        predicted = None if last is None else last[1] * (n / last[0]) ** 2
        if predicted is not None and predicted > budget:
            rows.append(f"  {n:6d} pulses: sum() skipped, predicted {predicted:.0f} s  (target: sum <= 3x +=)")
            continue
        rounds = repeats if predicted is None or predicted * repeats <= budget / 3 else 1
        pulses = [(pulse >> 0.05 * k) * (0.5 + 0.1j) for k in range(n)]
        t = interleaved({"sum": lambda: sum(pulses), "loop": lambda: loop(pulses)}, rounds)
        last = (n, t["sum"]["s"])
        rows.append(f"  {n:6d} pulses: sum() {ms(t['sum']['s'])} ms, += loop {ms(t['loop']['s'])} ms, "
                    f"sum / loop = {t['sum']['s'] / t['loop']['s']:.1f}x  (median of {rounds}"
                    + (", target <= 3)" if n == sizes[-1] else ")"))
    return rows


# -------------------------------------------------------------------- main

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=None, help="interleaved rounds (default 7, quick 3)")
    parser.add_argument("--quick", action="store_true", help="smaller workloads (for testing the script)")
    parser.add_argument("--section", choices=["all", "cost"], default="all",
                        help="cost: only the rows of decodes beside their twins")
    parser.add_argument("--child", help=argparse.SUPPRESS)
    parser.add_argument("--peak-of", choices=["split", "whole", "segments", "window"], help=argparse.SUPPRESS)
    parser.add_argument("--pulses", type=int, help=argparse.SUPPRESS)
    parser.add_argument("--train", choices=list(TRAINS), default="S", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.peak_of:
        peak_memory_child(args.peak_of, args.pulses, args.train)
        return
    if args.child:
        child_main(json.loads(args.child))
        return
    cost_rounds = 1 if args.quick else 3
    if args.section == "cost":
        print("\n".join(cost_rows.cost_rows(cost_rounds)))
        return
    repeats = args.repeats or (3 if args.quick else 7)
    args.repeats = repeats
    sizes = {"W1": 1000, "W2": 200} if args.quick else {"W1": 10_000, "W2": 2_000}
    n_small, n_large = (20_000, 50_000) if args.quick else (200_000, 1_000_000)
    sum_sizes = (1000, 4000) if args.quick else (8000, 32000)
    side = max(1, repeats // 2 if args.quick else 3)

    load_before = os.getloadavg()[0]
    works = [WORKLOADS[name](n) for name, n in sizes.items()]
    geometry, errors, drop, keep, extra = {}, {}, {}, {}, {}
    for work in works:
        start, length, errors[work.name] = check_against_numpy(work)
        geometry[work.name] = (start, length)
        drop[work.name] = regime_drop(work, start, length, repeats)
        extra[work.name] = build_loop_rows(work, max(3, repeats // 2)) if work.name == "W1" else []
    for work in works:
        keep[work.name] = regime_keep(work, *geometry[work.name], repeats)
    shot = regime_one_shot(works, geometry, repeats)
    footprint = footprint_rows(n_small, n_large, side)
    sums = sum_rows(sum_sizes, side)

    targets = {
        "W1": {
            "faults": "target: one-shot <= 50",
            "a_warm": "target: drop >= 50, keep >= 40",
            "a_total": "target: one-shot >= 25",
            "warm_b": "target: drop <= 3",
            "total_b": "target: one-shot <= 0.5",
            "cold_warm": "target: drop <= 1.5",
        },
        "W2": {},
    }
    rows = [f"median of {repeats} interleaved rounds per regime; one-shot: a fresh child process "
            f"per contender and round",
            f"load average (1 min) {load_before:.1f} at the start, {os.getloadavg()[0]:.1f} at the end, "
            f"on {os.cpu_count()} cores"]
    for work in works:
        rows += regime_table(work, geometry[work.name][1], errors[work.name],
                             drop[work.name], keep[work.name], shot[work.name], targets[work.name])
        rows += extra[work.name]
    rows += footprint + sums
    segments = segment_rows(args) + window_rows(args)
    width = max(len(r[0]) for r in segments)
    rows += [f"{label:<{width}}  {value:>12}  {ratio}".rstrip() for label, value, ratio in segments]
    rows += cost_rows.cost_rows(cost_rounds)
    print("\n".join(rows))


if __name__ == "__main__":
    main()
