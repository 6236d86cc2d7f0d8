"""Memory that follows the results, every case in a fresh child process:

- kept sweep: W1's train with long gaps (DriveWindow, 200,000 pulses, 52M
  samples) swept as consecutive windows through a warm cache, every window
  kept until the sweep ends, against one whole decode kept, in the same
  process, in both orders (on a virtual machine, pages the process freed a
  moment ago fault in faster than pages it never had, and the warming
  decode frees 400 MB) and alternating (three rounds of a sweep and a
  whole decode, each deleted before the next, so each runs on the memory
  the other freed; medians); the windows put together are the whole
  decode, bit for bit. Time, CPU time, page faults, and resident memory before the
  sweep and after its windows are deleted.
- pool: resident memory before a 1M-pulse train is built, after it is
  decoded and deleted with its cache and result, and after 2M shifted
  pulses, then 2M complex-scaled pulses, are built and dropped.
- transient decode memory: a stream of sums reached under thousands of
  distinct shifts, and 2,000 overlapping pulses whose carriers differ in df
  (each carrier one sample short of its pulse): the decode's peak, and the
  resident memory once it has returned and the tree, cache and result are
  dropped, against before the tree was built.

Resident memory is VmRSS of the child. Figures only; nothing here asserts.
"""
import gc
import math
import struct
import sys
import time

import numpy as np

import vandrel

from harness import run_child
from probes import measured, reset_peak, status_kb
from workloads import DriveWindow, SegmentTrain

MB = 1 << 20


def rss():
    return status_kb("VmRSS") * 1024


def child_sweep(spec):
    """One whole decode kept and the train swept as spec['windows'] windows,
    all kept, on one warm cache, in the order spec['order'] names. The
    cache is warmed by a whole decode that is dropped: the pages it freed
    go to whichever of the two runs first, so both orders are reported."""
    train = DriveWindow(spec["n"])
    wc = vandrel.WaveCache(train.res)
    start_time, whole = vandrel.decode_envelope(train.env, wc)  # warms the cache
    edges = start_time + train.res * np.round(np.linspace(0, len(whole), spec["windows"] + 1))
    del whole
    gc.collect()
    report = {}

    def run_whole():
        cpu = time.process_time()
        result, report["whole_s"], report["whole_faults"] = measured(lambda: vandrel.decode_envelope(train.env, wc))
        report["whole_cpu"] = time.process_time() - cpu
        return result[1]

    def run_sweep():
        def sweep():
            return [vandrel.decode_envelope(train.env, wc, a, b)[1] for a, b in zip(edges[:-1], edges[1:])]
        report["before"] = rss()
        cpu = time.process_time()
        windows, report["sweep_s"], report["sweep_faults"] = measured(sweep)
        report["sweep_cpu"] = time.process_time() - cpu
        report["held"] = rss()
        return windows

    if spec["order"] == "alternating":
        # Three rounds of a sweep, then a whole decode, each deleted before
        # the next starts: each runs on the memory the other just freed, so
        # neither meets pages the process never had. Medians of the rounds.
        rounds = {}
        for _ in range(3):
            windows = run_sweep()
            del windows
            gc.collect()
            whole = run_whole()
            del whole
            gc.collect()
            for key in ("sweep_s", "sweep_cpu", "sweep_faults", "whole_s", "whole_cpu", "whole_faults"):
                rounds.setdefault(key, []).append(report[key])
        windows = run_sweep()
        whole = vandrel.decode_envelope(train.env, wc)[1]
        report.update({key: float(np.median(v)) for key, v in rounds.items()})
    elif spec["order"] == "whole first":
        whole = run_whole()
        windows = run_sweep()
    else:
        windows = run_sweep()
        whole = run_whole()
    pos, exact = 0, True
    bits = whole.view(np.uint64)
    for w in windows:
        exact = exact and np.array_equal(w.view(np.uint64), bits[pos:pos + len(w)])
        pos += len(w)
    report["exact"] = exact and pos == len(whole)
    report["samples"] = len(whole)
    held_by_whole = rss()
    del windows
    gc.collect()
    # Resident memory after the windows are deleted, against before the
    # sweep; when the sweep ran first, the whole decode made since counts
    # against it, so its own growth is taken off.
    report["after"] = rss() - (0 if spec["order"] == "whole first" else held_by_whole - report["held"])
    return report


def child_pool(spec):
    """A train built, decoded and deleted; then shifted and scaled pulses
    built and dropped."""
    gc.collect()
    start = rss()
    train = SegmentTrain(spec["n"])
    wc = vandrel.WaveCache(train.res)
    result = vandrel.decode_envelope(train.env, wc)
    peak_train = rss()
    del train, wc, result
    gc.collect()
    after_train = rss()
    g = vandrel.Gaussian(0.0, 0.01, 1.0)
    pulses = [g >> 1e-3 * k for k in range(spec["shifted"])]
    peak_shifted = rss()
    del pulses
    gc.collect()
    after_shifted = rss()
    pulses = [g * complex(1.0, 1e-7 * k) for k in range(spec["shifted"])]
    peak_scaled = rss()
    del pulses
    gc.collect()
    return {"start": start, "peak_train": peak_train, "after_train": after_train,
            "peak_shifted": peak_shifted, "after_shifted": after_shifted,
            "peak_scaled": peak_scaled, "after_scaled": rss()}


def u64(n):
    return struct.pack("<Q", n)


def u32(*ix):
    return b"".join(struct.pack("<I", i) for i in ix)


def memo_stream(shifts, children):
    """A sum of `shifts` shifts, each by a different time, of one sum of
    `children` links to one Gaussian: the inner sum is reached under every
    shift. Nodes in pre-order: the outer sum, the first shift, the inner sum,
    the Gaussian, the other shifts."""
    shift = lambda k: b"\x0c" + struct.pack("<d", 0.25 + 1e-4 * k)
    records = (b"\x0e" + u64(shifts) + shift(0) + b"\x0e" + u64(children)
               + b"\x00" + struct.pack("<ddf", 0.0, 0.002, 1.0)
               + b"".join(shift(k) for k in range(1, shifts)))
    links = u32(1, *range(4, shifts + 3)) + u32(2) + u32(3) * children + u32(2) * (shifts - 1)
    return u64(shifts + 3) + records + links


def ramp_pulses(count, tlen=9999.75, res=0.5):
    """count mixes of one Rect, each with its own df (differing in the low
    bits), at the first shift where the shifted span rounds to one sample
    less than the Rect's own, so that every carrier is one sample short of
    its pulse and needs a ramp of its own."""
    samples = lambda span: math.floor(span / res + 0.5)
    pulse = vandrel.Rect(0.0, tlen, 1.0)
    dt = next(k * 13.7 for k in range(1, 100000) if samples((k * 13.7 + tlen) - k * 13.7) != samples(tlen))
    env = 0
    for k in range(count):
        env += vandrel.mix(pulse >> dt, 0.01 + k * 2.0 ** -40, 0.0, True)
    return env, res


def child_transient(spec):
    gc.collect()
    start = rss()
    if spec["case"] == "memo":
        env = vandrel.deserialization(memo_stream(spec["shifts"], spec["children"]))
        res = 1e-3
    else:
        env, res = ramp_pulses(spec["pulses"])
    wc = vandrel.WaveCache(res)
    built = rss()
    reset = reset_peak()
    _, wave = vandrel.decode_envelope(env, wc)
    peak = status_kb("VmHWM") * 1024
    samples = len(wave)
    del env, wc, wave
    gc.collect()
    return {"start": start, "built": built, "peak": peak, "reset": reset, "samples": samples,
            "after": rss()}


CHILD_MODES = {"sweep": child_sweep, "pool": child_pool, "transient": child_transient}


def mb(nbytes):
    return f"{nbytes / MB:7.1f} MB"


def memory_rows(quick=False):
    n = 20_000 if quick else 200_000
    counts = (20, 200, 2000) if quick else (200, 2000, 20_000)
    rows = [f"kept sweep of W1 with long gaps, {n} pulses, each window kept until the sweep ends, beside "
            f"one whole decode kept (one fresh process per row; ms wall, CPU ms user + system, faults)"]
    for windows in counts:
        for order in ("whole first", "sweep first", "alternating"):
            r = run_child({"mode": "sweep", "n": n, "windows": windows, "order": order})
            rows.append(
                f"  {windows:>6} windows of {r['samples'] // windows:>7} samples, {order}: "
                f"sweep {r['sweep_s'] * 1e3:7.1f} ms {r['sweep_cpu'] * 1e3:6.1f} CPU {r['sweep_faults']:6.0f} faults; "
                f"whole {r['whole_s'] * 1e3:6.1f} ms {r['whole_cpu'] * 1e3:6.1f} CPU {r['whole_faults']:5.0f} faults; "
                f"sweep / whole {r['sweep_s'] / r['whole_s']:5.2f}, CPU {r['sweep_cpu'] / r['whole_cpu']:5.2f}"
                + ("  (target <= 1.5)" if windows == counts[1] else ""))
            rows.append(f"         resident: {mb(r['before'])} before the sweep, {mb(r['held'])} with the "
                        f"windows, {(r['after'] - r['before']) / MB:+.1f} MB once they are deleted "
                        f"(target <= 40); "
                        f"{'bit for bit the whole decode' if r['exact'] else 'DIFFERS FROM THE WHOLE DECODE'}")
    big = 100_000 if quick else 1_000_000
    shifted = 200_000 if quick else 2_000_000
    p = run_child({"mode": "pool", "n": big, "shifted": shifted})
    rows.append(f"pool: resident memory against {mb(p['start']).strip()} at the start (target: within 40 MB)")
    rows.append(f"  S train of {big} pulses built and decoded {mb(p['peak_train'])}, "
                f"deleted with cache and result {mb(p['after_train'])}  {(p['after_train'] - p['start']) / MB:+.1f} MB")
    rows.append(f"  {shifted} shifted pulses built       {mb(p['peak_shifted'])}, "
                f"dropped                       {mb(p['after_shifted'])}  {(p['after_shifted'] - p['start']) / MB:+.1f} MB")
    rows.append(f"  {shifted} complex-scaled pulses      {mb(p['peak_scaled'])}, "
                f"dropped                       {mb(p['after_scaled'])}  {(p['after_scaled'] - p['start']) / MB:+.1f} MB")
    cases = [("memo", {"shifts": 400 if quick else 4000, "children": 400 if quick else 4000},
              "sums under {shifts} distinct shifts, {children} children each"),
             ("ramp", {"pulses": 200 if quick else 2000}, "{pulses} overlapping pulses, a df each")]
    rows.append("transient decode memory: the decode's peak, then everything dropped (target: within 40 MB of "
                "the start)")
    for case, args, title in cases:
        t = run_child({"mode": "transient", "case": case, **args})
        rows.append(f"  {title.format(**args):<46} start {mb(t['start'])}, built {mb(t['built'])}, "
                    f"peak {mb(t['peak'])}{'' if t['reset'] else ' (with the build)'}, "
                    f"after {mb(t['after'])}  {(t['after'] - t['start']) / MB:+.1f} MB; {t['samples']} samples out")
    return rows


if __name__ == "__main__":
    print("\n".join(memory_rows("--quick" in sys.argv)))
