"""W1 and W2 in the three memory regimes, against baseline A and the memory
floor B, one table per workload.

- drop: in this process; each result is dropped right after its timing.
- keep: in a fresh child process per workload; every result is held until
  the end of the rounds.
- one-shot: each contender builds and decodes once in its own fresh child
  process; children run in interleaved rounds.
"""
import numpy as np

import vandrel

from baselines import memory_floor
from harness import interleaved, median_of, run_child
from probes import heap_in_use, measured_into, peak_rss_bytes, rss_bytes
from report import mb, ms, ratio_row, regime_header, row
from workloads import WORKLOADS

TARGETS = {
    "W1": {
        "faults": "target: one-shot faults <= 50",
        "a_warm": "target: drop >= 50, keep >= 40",
        "a_total": "target: one-shot >= 25",
        "warm_b": "target: drop <= 3",
        "total_b": "target: one-shot <= 0.5",
        "cold_warm": "target: drop <= 1.5",
    },
    "W2": {},
}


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


def regime_rows(sizes, repeats):
    """The tables of the workloads of sizes (name: pulses): each checked
    against A, timed in drop (W1's build also against a Python loop), then
    in keep, then one-shot."""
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
    rows = []
    for work in works:
        rows += regime_table(work, geometry[work.name][1], errors[work.name],
                             drop[work.name], keep[work.name], shot[work.name], TARGETS[work.name])
        rows += extra[work.name]
    return rows
