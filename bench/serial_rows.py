"""Storing and sending trains: serialization, deserialization and pickling
per pulse, beside building the train and copying its bytes, their memory
peaks, and channels decoded in other processes.

Two trains: W1's align + mix train (74 bytes per pulse) and a train added
pulse by pulse, acc += (pulse >> d) * a with complex a (31 bytes per pulse).
The reference of every ratio is building W1's align + mix train of the same
size; the copy floor is bytearray(stream) on recycled memory.

- Per pulse: for each size, one fresh child builds many distinct trains of
  that size (1M pulses in all, so that every size touches comparable
  memory) and times each operation over all of them, in interleaved rounds:
  drop (each result dropped after its timing) and keep (every result held
  to the end of the round). Page faults per pulse beside the times.
- Memory: one fresh child per operation at the largest size. Serialization
  builds the train, then writes it; deserialization reads the stream from a
  file, then builds the tree. The extra peak is VmHWM (reset after the
  set-up) over the RSS before the call; beside it the twin: the stream
  alone for writing, the tree as building makes it for reading.
- Scale-out: channels of examples/parallel_channels.py decoded serially,
  through its process pool and through a local Dask cluster, one run.
"""
import gc
import importlib.util
import os
import pickle
import sys
import tempfile
import time

import numpy as np

import vandrel

from harness import run_child
from probes import minflt, reset_peak, status_kb
from workloads import DriveTrain

TOTAL_PULSES = 1_000_000
OPS = ("build", "serialization", "deserialization", "pickle.dumps", "pickle.loads", "copy floor")
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "examples")


def loop_train(n, seed=5):
    """acc += (pulse >> d) * a, pulse by pulse, complex a: 31 bytes per pulse."""
    rng = np.random.default_rng(seed)
    pulse = vandrel.GaussianDRAG(0.0, 0.02, 1.0, 0.5, 0.0, 0.0)
    dt = (0.05 * np.arange(n) + rng.integers(0, 50, n) * 1e-5).tolist()
    amp = (rng.uniform(0.5, 1.0, n) * np.exp(1j * rng.uniform(0, 2 * np.pi, n))).tolist()
    acc = 0
    for d, a in zip(dt, amp):
        acc += (pulse >> d) * a
    return acc


def build(train, n, seed):
    if train == "W1":
        return DriveTrain(n, seed=seed).build()
    return loop_train(n, seed)


TRAINS = {"W1": "W1 align + mix", "loop": "acc += (pulse >> d) * a"}


def timed(fn, arg):
    f0 = minflt()
    t0 = time.perf_counter()
    result = fn(arg)
    return result, time.perf_counter() - t0, minflt() - f0


def child_serial_timing(spec):
    """In a fresh child: count distinct trains of n pulses, each operation
    timed once per train per round, rounds interleaved by operation."""
    n, train, rounds = spec["n"], spec["train"], spec["rounds"]
    count = max(1, spec["total"] // n)
    warm = build(train, 100, 0)
    pickle.loads(pickle.dumps(warm, protocol=5))
    bytearray(vandrel.serialization(warm))
    vandrel.deserialization(vandrel.serialization(warm))

    works = [DriveTrain(n, seed=1 + i) for i in range(count)]
    envs = [build(train, n, 1 + i) for i in range(count)]
    blobs = [vandrel.serialization(e) for e in envs]
    pickles = [pickle.dumps(e, protocol=5) for e in envs]
    ops = {
        "build": (lambda w: w.build(), works),
        "serialization": (vandrel.serialization, envs),
        "deserialization": (vandrel.deserialization, blobs),
        "pickle.dumps": (lambda e: pickle.dumps(e, protocol=5), envs),
        "pickle.loads": (pickle.loads, pickles),
        "copy floor": (bytearray, blobs),
    }
    out = {regime: {op: {"s": [], "faults": []} for op in ops} for regime in ("drop", "keep")}
    gc.disable()
    for _ in range(rounds):
        for regime in ("drop", "keep"):
            for op, (fn, args) in ops.items():
                held, seconds, faults = [], 0.0, 0
                for a in args:
                    result, s, f = timed(fn, a)
                    seconds += s
                    faults += f
                    if regime == "keep":
                        held.append(result)
                    del result
                out[regime][op]["s"].append(seconds)
                out[regime][op]["faults"].append(faults)
                del held
    gc.enable()
    pulses = count * n
    report = {"pulses": pulses, "trains": count, "bytes": sum(map(len, blobs)) / pulses}
    for regime, ops_out in out.items():
        report[regime] = {op: {"ns": 1e9 * float(np.median(m["s"])) / pulses,
                               "faults": float(np.median(m["faults"])) / pulses}
                          for op, m in ops_out.items()}
    return report


def child_serial_peak(spec):
    """In a fresh child: one serialization of a train built here, or one
    deserialization of a stream read from a file, or one build (the twin
    of deserialization); its time, faults and extra peak."""
    op, n, train = spec["op"], spec["n"], spec["train"]
    if op == "deserialization":
        with open(spec["path"], "rb") as f:
            arg = f.read()
        fn = vandrel.deserialization
    elif op == "serialization":
        arg = build(train, n, 1)
        fn = vandrel.serialization
    else:
        work = DriveTrain(n, seed=1) if train == "W1" else None
        arg = n
        fn = (lambda _: work.build()) if work else (lambda m: loop_train(m, 1))
    gc.collect()
    reset = reset_peak()
    before = status_kb("VmRSS")
    cpu = time.process_time()
    result, seconds, faults = timed(fn, arg)
    cpu = time.process_time() - cpu
    peak, after = status_kb("VmHWM"), status_kb("VmRSS")
    report = {"s": seconds, "cpu": cpu, "faults": faults, "reset": reset,
              "extra": (peak - before) * 1024, "growth": (after - before) * 1024}
    if op == "serialization":
        report["output"] = len(result)
    if op == "deserialization":
        report["input"] = len(arg)
        report["nodes"] = int.from_bytes(arg[:8], "little")
    return report


def per_pulse_rows(sizes, rounds, total):
    lines = [f"storing and sending trains: ns per pulse (faults per pulse), {total} pulses per size "
             f"in distinct trains, one fresh child per size and train, median of {rounds} rounds"]
    reports = {(train, n): run_child({"mode": "serial-timing", "train": train, "n": n,
                                      "rounds": rounds, "total": total})
               for train in TRAINS for n in sizes}
    for regime in ("drop", "keep"):
        lines.append(f"  {regime}: {'':<18}" + "".join(f"{n:>20,}" for n in sizes))
        for train, title in TRAINS.items():
            lines.append(f"  {title} ({reports[train, sizes[0]]['bytes']:.0f} bytes per pulse)")
            for op in OPS:
                if op == "build" and train != "W1":
                    continue
                cells = "".join(f"{reports[train, n][regime][op]['ns']:>11.0f} ({reports[train, n][regime][op]['faults']:5.2f})"
                                for n in sizes)
                lines.append(f"    {op:<20}{cells}")
    big, small = sizes[-1], sizes[0]
    lines.append(f"  ratios at {big:,} pulses (drop), to building W1's train of that size and to the "
                 f"copy floor; growth per pulse from {small:,} to {big:,}")
    build_big, build_small = (reports["W1", n]["drop"]["build"]["ns"] for n in (big, small))
    lines.append(f"  build (the reference)  {build_big / build_small:6.2f}x per pulse at {big:,} vs {small:,}: "
                 f"what memory alone adds between the sizes")
    for train, title in TRAINS.items():
        ref = reports["W1", big]["drop"]["build"]["ns"]
        floor = reports[train, big]["drop"]["copy floor"]["ns"]
        lines.append(f"  {title}")
        for op in ("serialization", "deserialization", "pickle.dumps", "pickle.loads"):
            ns = reports[train, big]["drop"][op]["ns"]
            grow = ns / reports[train, small]["drop"][op]["ns"]
            lines.append(f"    {op:<18}{ns / ref:7.2f}x build {ns / floor:8.1f}x copy floor "
                         f"{grow:6.2f}x per pulse at {big:,} vs {small:,}")
        dumps = reports[train, big]["drop"]["pickle.dumps"]["ns"]
        ser = reports[train, big]["drop"]["serialization"]["ns"]
        lines.append(f"    pickle.dumps / serialization {dumps / ser:.2f}x "
                     f"(the pickler's own copy of the bytes: floor {floor / ser:.2f}x)")
    return lines


def peak_rows(n, repeats):
    lines = [f"memory of one call at {n:,} pulses, fresh child per call, median of {repeats}: "
             f"CPU s, faults, extra peak MB"]
    mb = lambda b: b / 2 ** 20
    with tempfile.TemporaryDirectory() as tmp:
        for train, title in TRAINS.items():
            path = os.path.join(tmp, f"{train}.bin")
            with open(path, "wb") as f:
                f.write(vandrel.serialization(build(train, n, 1)))
            gc.collect()
            runs = {op: [run_child({"mode": "serial-peak", "op": op, "train": train, "n": n, "path": path})
                         for _ in range(repeats)]
                    for op in ("serialization", "deserialization", "build")}
            med = {op: {k: float(np.median([r[k] for r in rs])) for k in rs[0] if k != "reset"}
                   for op, rs in runs.items()}
            ser, de, twin = med["serialization"], med["deserialization"], med["build"]
            lines.append(f"  {title}")
            lines.append(f"    serialization   {ser['cpu']:7.3f} {ser['faults']:9.0f} {mb(ser['extra']):9.1f}"
                         f"   output {mb(ser['output']):.1f} MB; bound 2x output + 16 MB = "
                         f"{2 * mb(ser['output']) + 16:.1f} MB")
            bound = de["growth"] + de["input"] + 16 * de["nodes"] + 16 * 2 ** 20
            lines.append(f"    deserialization {de['cpu']:7.3f} {de['faults']:9.0f} {mb(de['extra']):9.1f}"
                         f"   tree {mb(de['growth']):.1f} MB (twin: built, {mb(twin['growth']):.1f} MB, "
                         f"peak +{mb(twin['extra']):.1f}), input {mb(de['input']):.1f} MB, "
                         f"{de['nodes']:.0f} nodes; bound {mb(bound):.1f} MB")
            if not all(r["reset"] for rs in runs.values() for r in rs):
                lines.append("    (the peak could not be reset: extra peaks include the set-up)")
    return lines


def load_example(name):
    spec = importlib.util.spec_from_file_location(name, os.path.join(EXAMPLES, f"{name}.py"))
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module   # workers unpickle its functions by this name
    spec.loader.exec_module(module)
    return module


def scale_out_rows(channels, pulses):
    """Serial decode, the process-pool example's workers and a local Dask
    cluster on the same channels, results dropped as they arrive."""
    from concurrent.futures import ProcessPoolExecutor
    from itertools import repeat

    # Workers import the examples' functions by module name.
    sys.path.insert(0, EXAMPLES)
    os.environ["PYTHONPATH"] = os.pathsep.join(filter(None, [EXAMPLES, os.environ.get("PYTHONPATH")]))
    pool_ex = load_example("parallel_channels")
    workers = os.cpu_count() or 2
    envs = [pool_ex.channel(k, pulses) for k in range(channels)]
    t = time.perf_counter()
    blobs = [pickle.dumps(e, protocol=5) for e in envs]
    t_dumps = time.perf_counter() - t
    t = time.perf_counter()
    for b in blobs:
        pickle.loads(b)
    t_loads = time.perf_counter() - t
    size = sum(map(len, blobs)) / channels
    del blobs

    t = time.perf_counter()
    wc = vandrel.WaveCache(pool_ex.RESOLUTION)
    samples = sum(len(vandrel.decode_envelope(e, wc)[1]) for e in envs)
    t_serial = time.perf_counter() - t

    t = time.perf_counter()
    with ProcessPoolExecutor(max_workers=workers) as pool:
        got = sum(len(w) for _, w in pool.map(pool_ex.decode_channel, envs, repeat(pool_ex.RESOLUTION)))
    t_pool = time.perf_counter() - t
    assert got == samples

    lines = [f"scale-out: {channels} channels of {pulses:,} pulses (examples/parallel_channels.py), "
             f"{samples:,} samples, {workers} workers on {os.cpu_count()} cores",
             f"  pickle.dumps {1e3 * t_dumps:9.0f} ms, pickle.loads {1e3 * t_loads:.0f} ms for all "
             f"channels, {size / 2 ** 20:.1f} MB each",
             f"  serial decode                {1e3 * t_serial:9.0f} ms",
             f"  process pool (start-up in)   {1e3 * t_pool:9.0f} ms  {t_serial / t_pool:5.2f}x serial's speed"]
    try:
        from dask.distributed import Client, LocalCluster
    except ImportError:
        return lines + ["  Dask: not installed"]
    dask_ex = load_example("dask_channels")
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        client.run(lambda: None)   # workers up before the clock starts
        t = time.perf_counter()
        futures = client.map(dask_ex.decode_channel, envs, resolution=pool_ex.RESOLUTION, pure=False)
        got = sum(len(w) for _, w in (f.result() for f in futures))
        t_dask = time.perf_counter() - t
        del futures
    assert got == samples
    lines.append(f"  Dask local cluster           {1e3 * t_dask:9.0f} ms  {t_serial / t_dask:5.2f}x serial's speed")
    return lines


def serial_rows(quick=False, rounds=3):
    if quick:
        sizes, total, peak_n, channels = (1_000, 10_000), 20_000, 20_000, (2, 2000)
    else:
        sizes, total, peak_n, channels = (10_000, 100_000, 1_000_000), TOTAL_PULSES, 1_000_000, (8, 200_000)
    return (per_pulse_rows(sizes, rounds, total) + peak_rows(peak_n, rounds)
            + scale_out_rows(*channels))
