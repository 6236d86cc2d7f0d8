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

bench/serial_rows.py reports storing and sending trains: serialization,
deserialization and pickling per pulse beside building and copying, their
memory peaks in fresh children, and channels decoded in other processes;
`--section serial` prints it alone.

bench/warm_rows.py times warm windows of a long train after operations on
unrelated trees and measures what a train's warm record holds and when it
lets go (a fresh process).

bench/cost_rows.py puts decodes that ask for little beside twins that ask
for the same work plainly, each in a fresh process; `--section cost`
prints it alone. The last section (bench/memory_rows.py) follows
memory through kept sweeps, the node pool and transient decode state, each
case in a fresh process; `--section memory` prints it alone, and
`--section regimes` the three regimes and W1's footprint alone.

This script is the entry point and the script every child process runs
(--child, --peak-of). The sections print in this order: regime_rows.py,
footprint_rows.py, sum_rows.py, segment_rows.py, window_rows.py,
warm_rows.py, rate_rows.py, serial_rows.py, cost_rows.py, memory_rows.py.
They draw on probes.py, harness.py (interleaved rounds, child processes;
cost_rows.py and serial_rows.py run their fresh processes through it too),
report.py, workloads.py and baselines.py. The checkout's root is on the
path (make bench sets it) for the stream builders of fuzz/seeds.py and
testkit/.

A full run (not --quick, every section) with --results PATH also writes
its report to PATH with the machine and commit it ran on (results_file.py);
`make bench` writes out/bench-results.json.

    PYTHONPATH=build/release:. python bench/bench.py [--repeats 7] [--quick] [--section all|serial|cost|regimes|memory] [--results PATH]
"""
import argparse
import datetime
import json
import os

import cost_rows
import results_file
import footprint_rows
import memory_rows
import rate_rows
import regime_rows
import segment_rows
import serial_rows
import sum_rows
import warm_rows
import window_rows
from peak_memory import peak_memory_child
from report import columns
from workloads import TRAINS

# What a child process measures, by the mode of its spec.
CHILD_MODES = {
    "one-shot": regime_rows.child_one_shot,
    "keep": regime_rows.child_keep,
    "footprint": footprint_rows.child_footprint,
    "serial-timing": serial_rows.child_serial_timing,
    "serial-peak": serial_rows.child_serial_peak,
    "cost": cost_rows.child_cost,
    **memory_rows.CHILD_MODES,
}


def child_main(spec):
    """Entry point of a child process: one measurement, reported as JSON."""
    mode = spec["mode"]
    if mode not in CHILD_MODES:
        raise ValueError(mode)
    print(json.dumps(CHILD_MODES[mode](spec)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repeats", type=int, default=None, help="interleaved rounds (default 7, quick 3)")
    parser.add_argument("--quick", action="store_true", help="smaller workloads (for testing the script)")
    parser.add_argument("--section", choices=["all", "serial", "cost", "regimes", "memory"], default="all",
                        help="serial: only storing and sending trains; cost: only the rows of decodes "
                             "beside their twins; regimes: only the three regimes and the footprint of "
                             "W1 and W2; memory: only the kept sweeps, the pool and transient decode memory")
    parser.add_argument("--results", help="write the report of a full run to this file (JSON)")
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
    if args.section == "serial":
        print("\n".join(serial_rows.serial_rows(args.quick, cost_rounds)))
        return
    if args.section == "memory":
        print("\n".join(memory_rows.memory_rows(args.quick)))
        return
    repeats = args.repeats or (3 if args.quick else 7)
    args.repeats = repeats
    sizes = {"W1": 1000, "W2": 200} if args.quick else {"W1": 10_000, "W2": 2_000}
    n_small, n_large = (20_000, 50_000) if args.quick else (200_000, 1_000_000)
    sum_sizes = (1000, 4000) if args.quick else (8000, 32000)
    side = max(1, repeats // 2 if args.quick else 3)

    started = datetime.datetime.now(datetime.timezone.utc)
    load_before = os.getloadavg()[0]
    regimes = regime_rows.regime_rows(sizes, repeats)
    footprint = footprint_rows.footprint_rows(n_small, n_large, side)
    if args.section == "regimes":
        print("\n".join(regimes + footprint))
        return
    sums = sum_rows.sum_rows(sum_sizes, side)

    rows = [f"median of {repeats} interleaved rounds per regime; one-shot: a fresh child process "
            f"per contender and round",
            f"load average (1 min) {load_before:.1f} at the start, {os.getloadavg()[0]:.1f} at the end, "
            f"on {os.cpu_count()} cores"]
    rows += regimes + footprint + sums
    rows += columns(segment_rows.segment_rows(args) + window_rows.window_rows(args))
    rows += warm_rows.warm_rows(repeats)
    rows += rate_rows.rate_rows(n_small, max(3, repeats // 2))
    rows += serial_rows.serial_rows(args.quick, cost_rounds)
    rows += cost_rows.cost_rows(cost_rounds)
    rows += memory_rows.memory_rows(args.quick)
    print("\n".join(rows))
    if args.results and not args.quick:
        results_file.write(args.results, rows, started, (load_before, os.getloadavg()[0]))
        print(f"results: {args.results}")


if __name__ == "__main__":
    main()
