"""Timing in interleaved rounds, and measurements run in fresh child processes.

Interleaving the contenders round by round makes noise on a shared machine
hit all of them alike. A child re-runs the entry script (bench.py) with
--child and a JSON spec, and prints its report as JSON on its last line.
"""
import json
import os
import statistics
import subprocess
import sys

from probes import measured

# The script a child process runs: the entry point, which dispatches --child.
ENTRY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bench.py")
CHILD_TIMEOUT = 600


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


def median_seconds(variants, repeats):
    """Median seconds of each variant over interleaved rounds."""
    return {name: m["s"] for name, m in interleaved(variants, repeats).items()}


def run_child(spec, timeout=CHILD_TIMEOUT):
    """Runs the entry script in a fresh interpreter in child mode; returns its JSON."""
    proc = subprocess.run([sys.executable, ENTRY, "--child", json.dumps(spec)],
                          capture_output=True, text=True, timeout=timeout)
    if proc.returncode != 0:
        raise RuntimeError(f"child {spec} failed:\n{proc.stderr}")
    return json.loads(proc.stdout.strip().splitlines()[-1])


def median_of(reports, key):
    values = [r[key] for r in reports if r.get(key) is not None]
    return statistics.median(values) if values else None
