"""What a sum's warm record costs and what ends it.

- Scrolling a 200,000-pulse train through a warm cache: the next
  1,000-sample window after align, mix or split of an unrelated tree,
  against the warm window before them (same run, median of rounds). Those
  operations build new sums and extend nothing that existed, so the record
  stays; `+=` on an unrelated sum, which retires every record, for contrast.
- The memory of a 4M-term train's record, in a fresh process: the C heap in
  use over the built train after a window decode (the record), after the
  cache is deleted, and after a record is retired by `+=` on another sum,
  with the RSS beside it (which also holds the block of up to 32 MB that
  the bulk allocator keeps for the next large request).

    python bench/warm_rows.py [--rounds 7]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

import numpy as np

import vandrel

from probes import heap_in_use, rss_bytes
from workloads import TRAINS


def warm_window_rows(rounds):
    train = TRAINS["W1"](200_000)
    wc = vandrel.WaveCache(train.res)
    vandrel.decode_envelope(train.env, wc)
    lo, hi = train.mid, train.mid + 1000 * train.res
    other = vandrel.Gaussian(0.0, 1e-3, 1.0) + vandrel.Gaussian(0.01, 1e-3, 1.0)
    ops = {
        "nothing": lambda: None,
        "align": lambda: vandrel.align(other, np.arange(8) * 0.1),
        "mix": lambda: vandrel.mix(other, 3.0, 0.0, True),
        "split": lambda: vandrel.split(other, np.array([-1.0, 0.005, 5.0]),
                                       np.array([0.005, 5.0, 6.0])),
        # For contrast: an extension in place retires every record.
        "+=": lambda: extend(grown),
    }
    grown = [other + other]

    def extend(box):
        box[0] += vandrel.Gaussian(0.02, 1e-3, 1.0)

    times = {k: [] for k in ops}
    for _ in range(rounds):
        for name, op in ops.items():
            op()
            if name == "nothing":
                # The window right after the record was made anew (by the
                # last round's +=) is not the steady warm window.
                vandrel.decode_envelope(train.env, wc, lo, hi)
            t = time.perf_counter()
            vandrel.decode_envelope(train.env, wc, lo, hi)
            times[name].append(time.perf_counter() - t)
    base = statistics.median(times["nothing"])
    rows = [f"warm 1,000-sample window of a 200,000-pulse train, next window after an "
            f"operation on an unrelated tree (median of {rounds})"]
    for name in ops:
        t = statistics.median(times[name])
        rows.append(f"  after {name:<8} {t * 1e3:8.3f} ms   {t / base:6.2f}x the warm window")
    return rows


def dead_record_child():
    n = 4_000_000
    train = vandrel.align(vandrel.Gaussian(0.0, 2e-5, 1.0), np.arange(n) * 1e-4)
    out = {}
    h0, r0 = heap_in_use(), rss_bytes()
    wc = vandrel.WaveCache(1e-5)
    vandrel.decode_envelope(train, wc, 10.0, 10.01)
    out["with its cache"] = (heap_in_use() - h0, rss_bytes() - r0)
    del wc
    out["cache deleted"] = (heap_in_use() - h0, rss_bytes() - r0)
    wc = vandrel.WaveCache(1e-5)
    vandrel.decode_envelope(train, wc, 10.0, 10.01)
    other = vandrel.Gaussian(0.0, 1e-3, 1.0) + vandrel.Gaussian(0.01, 1e-3, 1.0)
    other += vandrel.Gaussian(0.02, 1e-3, 1.0)
    out["retired by +="] = (heap_in_use() - h0, rss_bytes() - r0)
    print(json.dumps(out))


def dead_record_rows():
    proc = subprocess.run([sys.executable, os.path.abspath(__file__), "--child"],
                          capture_output=True, text=True, timeout=900)
    if proc.returncode != 0:
        raise RuntimeError(f"dead-record child failed:\n{proc.stderr}")
    got = json.loads(proc.stdout.strip().splitlines()[-1])
    rows = ["a 4M-term train's warm record, fresh process: heap in use and RSS over the built train"]
    for name, (heap, rss) in got.items():
        rows.append(f"  {name:<16} heap {heap / 2 ** 20:8.1f} MB   RSS {rss / 2 ** 20:8.1f} MB")
    return rows


def warm_rows(rounds=7):
    return warm_window_rows(rounds) + dead_record_rows()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--child", action="store_true", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.child:
        dead_record_child()
        return
    print("\n".join(warm_rows(args.rounds)))


if __name__ == "__main__":
    main()
