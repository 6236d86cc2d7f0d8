"""Cost of decodes that ask for little, each beside its twin that asks for
the same work in a plain form.

Each row is a tree whose decode once cost far more time or memory than the
work it asks for; its twin asks for that work without the trap:

- carrier per shift: mix(align(Rect(0.1, 999.75, 1), shifts), 0.01, 0, True)
  at 2 samples per time unit (2,000 samples a pulse), 6,400 shifts cycling
  through 8 grid steps from 24.5 on, where the shifted span rounds to one
  sample less than the Rect's own, so that the carrier made for each pulse
  is one sample short of it. Every pulse lies at the same sub-sample offset
  and shares one cached shape. Twin: every shift 0.
- short carriers: a 2 KB stream, a sum of 247 links to one chain of 109
  mixes over a Rect of 4,000 samples, all sharing one carrier that spans 2
  samples. Twin: the same chain with the carrier spanning the Rect.
- nested sums: a 2 KB stream, 155 sums each the only child of the one above,
  over a Rect of 1.6M samples. Twin: one sum over the same Rect, a single
  pass over the same samples.
- nested over a DAG: a 2 KB stream, 64 one-child sums over a DAG of 13
  sums, each holding the one below twice, down to a sum of 250 links to a
  Rect of 2 samples (2M nodes unfolded, 2 samples out). Twin: the same DAG
  under one sum.
- a sum at distinct offsets: a 68 KB stream, a sum of 2,000 shifts of one
  sum of 2,000 shifts of a sum of two Rects, every shift a different whole
  step, so the bottom sum is reached at 4M distinct time offsets (4,001
  samples out). Twin: every shift equal.
- distinct ramps: 2,000 pulses at one place (94 KB), each a mix whose
  carrier is one sample short of its Rect of 20,000 samples, with
  frequencies 2**-40 apart in relative terms, so each needs a ramp of its
  own. Twin for memory: one frequency. The ramps are real work, so its time
  is set beside the same pulses decoded one by one through one cache.

Every measurement runs in a fresh process: the tree is built (or read), then
the decode alone is timed in CPU time (user + system) with its minor page
faults, and its extra memory is the peak RSS after the call (VmHWM, reset
through /proc/self/clear_refs after building) over the RSS before it;
B/pulse is that extra memory per pulse (per shape reached, sharing
unfolded). Figures only; nothing here asserts a time. The fresh processes
are the bench harness's children (bench.py --child, mode "cost").

    PYTHONPATH=build/release:. python bench/cost_rows.py [--rounds 3]
"""
import argparse
import resource
import statistics
import time

import numpy as np

import vandrel
from fuzz import seeds as fuzz_seeds  # the stream builders of the fuzz corpus
from harness import run_child
from probes import reset_peak, status_kb


def carrier_per_shift(zero):
    # Shifts on the grid keep one sub-sample offset, so the pulses share one
    # cached shape: the carriers are all that differs from the twin.
    shifts = np.zeros(6400) if zero else 0.5 * (49 + np.arange(6400) % 8)
    env = vandrel.mix(vandrel.align(vandrel.Rect(0.1, 999.75, 1.0), shifts), 0.01, 0.0, True)
    return env, 0.5, 6400


def short_carriers(twin):
    data = fuzz_seeds.mix_chain(247, 109, 3998.0, carrier_span=3998.0 if twin else 0.0)
    return vandrel.deserialization(data), 1.0, 247


def nested_sums(twin):
    data = fuzz_seeds.nested_sums(1 if twin else 155, 1_599_998.0)
    return vandrel.deserialization(data), 1.0, 1


def nested_over_dag(twin):
    data = fuzz_seeds.nested_over_dag(1 if twin else 64, 13, 250)
    return vandrel.deserialization(data), 1.0, 2 ** 13 * 250


def sums_at_offsets(twin):
    data = fuzz_seeds.shifted_sums(2000, 2000, equal=twin)
    return vandrel.deserialization(data), 1.0, 2000 * 2000 * 2


def distinct_ramps(twin):
    data = fuzz_seeds.distinct_ramps(2000, 19.9995, 1e-3, one_df=twin)
    return vandrel.deserialization(data), 1e-3, 2000


def ramps_one_by_one(twin):
    """The distinct ramps' sum, or (twin) its pulses, each decoded alone
    through one cache: the ramps are real work, made once either way."""
    if not twin:
        return distinct_ramps(False)
    return fuzz_seeds.distinct_ramp_pulses(2000, 19.9995, 1e-3), 1e-3, 2000


# name: (builder, label of the row, label of the twin)
CASES = {
    "carrier": (carrier_per_shift, "carrier per shift, 6,400 shifts", "every shift 0"),
    "chain": (short_carriers, "247 links to 109 mixes, 2-sample carrier", "carrier spans the Rect"),
    "nested": (nested_sums, "155 nested sums over 1.6M samples", "one sum"),
    "dag": (nested_over_dag, "64 nested sums over a 2M-node DAG", "the DAG under one sum"),
    "offsets": (sums_at_offsets, "a sum at 4M distinct offsets", "every shift equal"),
    "ramps": (distinct_ramps, "2,000 ramps, df apart in low bits", "one df"),
    "ramps-time": (ramps_one_by_one, "2,000 ramps, df apart in low bits", "each pulse alone"),
}


def child_cost(spec):
    """One decode in this fresh process (spec: case, twin), reported to the
    harness."""
    case, twin = spec["case"], spec["twin"]
    env, res, pulses = CASES[case][0](twin)
    wc = vandrel.WaveCache(res)
    reset = reset_peak()
    before = status_kb("VmRSS")
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    cpu = time.process_time()
    if isinstance(env, list):
        # Pulses decoded one after another, each result dropped.
        for one in env:
            _, wave = vandrel.decode_envelope(one, wc)
    else:
        _, wave = vandrel.decode_envelope(env, wc)
    cpu = time.process_time() - cpu
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults
    peak = status_kb("VmHWM")
    return {"cpu": cpu, "faults": faults, "extra": (peak - before) * 1024,
            "samples": len(wave), "pulses": pulses, "reset": reset}


def median(reports, key):
    return statistics.median(r[key] for r in reports)


def cells(reports):
    cpu, faults, extra = (median(reports, k) for k in ("cpu", "faults", "extra"))
    per_pulse = extra / reports[0]["pulses"]
    return f"{cpu:9.3f} {faults:8.0f} {extra / 2 ** 20:9.1f} {per_pulse:10.4g}", cpu, extra


def cost_rows(rounds=3):
    """The table's lines: every case and its twin in rounds of fresh
    processes, interleaved, medians and ratios of the medians."""
    runs = {(case, twin): [] for case in CASES for twin in (False, True)}
    for _ in range(rounds):
        for case in CASES:
            for twin in (False, True):
                runs[case, twin].append(run_child({"mode": "cost", "case": case, "twin": twin}))
    head = f"{'CPU s':>9} {'faults':>8} {'+peak MB':>9} {'B/pulse':>10}"
    label = 42
    lines = [f"cost beside its twin: one fresh process per decode, median of {rounds}",
             f"  {'':<{label}}{head}   {'ratio CPU':>9} {'ratio mem':>9}"]
    reset = all(r["reset"] for rs in runs.values() for r in rs)
    for case, (_, title, twin_title) in CASES.items():
        text, cpu, extra = cells(runs[case, False])
        twin_text, twin_cpu, twin_extra = cells(runs[case, True])
        samples = runs[case, False][0]["samples"]
        ratio_cpu = f"{cpu / twin_cpu:8.1f}x" if twin_cpu > 0 else f"{'-':>9}"
        ratio_mem = f"{extra / twin_extra:8.1f}x" if twin_extra > 0 else f"{'-':>9}"
        lines.append(f"  {title:<{label}}{text}   {ratio_cpu} {ratio_mem}  {samples} samples out")
        lines.append(f"    twin: {twin_title:<{label - 8}}{twin_text}")
    if not reset:
        lines.append("  (the peak could not be reset after building: +peak includes the build)")
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=3, help="fresh processes per case and twin")
    args = parser.parse_args()
    print("\n".join(cost_rows(args.rounds)))


if __name__ == "__main__":
    main()
