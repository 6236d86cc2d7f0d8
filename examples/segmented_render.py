"""Render a long pulse train block by block in worker processes.

A long train need not be decoded in one piece: split cuts it into time
blocks, and each block decodes on its own into one segment of samples, the
way an AWG takes its memory segments or a stream its chunks. The blocks are
envelopes, so they pickle and travel to worker processes like any argument;
each worker decodes its blocks through a cache of its own and never holds
more than its own segments.

The train here meets the condition under which the segments are exactly the
whole decode (see "Long trains in segments" in the README): its pulses are
in time order, the blocks are sorted, tile the train on the grid and end
well after their last pulse. The segments are decoded in a process pool, and
on a Dask cluster as well when Dask's distributed scheduler is installed,
and their concatenation is checked byte for byte against one whole decode.

    python examples/segmented_render.py --pulses 200000 --blocks 200 --workers 4 --out out/
"""
import argparse
import importlib.util
import time
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

import numpy as np

import vandrel

# Times in nanoseconds, frequencies in GHz: a 2 GS/s AWG.
RESOLUTION = 0.5
PERIOD = 40.0           # one DRAG pulse every 40 ns; each spans 24 ns

Segment = tuple[vandrel.AbstractEnvelope, float, float]


def train(pulses: int) -> vandrel.AbstractEnvelope:
    """DRAG pulses with random complex amplitudes and timing jitter below one
    sample, on a sideband. The jitter comes in steps of 0.001 ns, far above
    the cache's time quantum, so no two distinct shapes share a cache entry
    and any worker's cache gives the same samples."""
    rng = np.random.default_rng(7)
    drag = vandrel.GaussianDRAG(t0=0.0, w=4.0, amp=1.0, coef=0.5, df=0.0, phase=0.0)
    dt = PERIOD * np.arange(pulses) + PERIOD / 2 + rng.uniform(0.0, RESOLUTION, pulses).round(3)
    amp = (rng.uniform(0.2, 1.0, pulses) * np.exp(2j * np.pi * rng.uniform(size=pulses))).astype(np.complex64)
    return vandrel.mix(vandrel.align(drag, dt, amp), 0.05, 0.0, False)


def block_edges(pulses: int, blocks: int, first: float, last: float) -> np.ndarray:
    """Block edges on the grid, between pulses: the outer edges are the span
    of the whole decode, the inner ones fall every pulses / blocks periods,
    where the pulse before has ended 7.5 ns (15 samples) earlier."""
    inner = PERIOD * np.round(np.arange(1, blocks) * pulses / blocks)
    return np.concatenate([[first], inner, [last]])


# One cache per grid step, per worker process, kept for the worker's life:
# the shapes computed for one task serve the next. (Dask ships functions of a
# script by value, so there each task starts with a cache of its own.)
_caches: dict[float, vandrel.WaveCache] = {}


def decode_blocks(segments: list[Segment], resolution: float) -> list[np.ndarray]:
    """Runs in a worker: decodes each block in its window, in order. A real
    job would hand each segment on from here (upload, write, stream) and keep
    nothing; this one sends the samples back to be checked."""
    cache = _caches.get(resolution)
    if cache is None:
        cache = _caches[resolution] = vandrel.WaveCache(resolution)
    return [vandrel.decode_envelope(block, cache, start, end)[1] for block, start, end in segments]


def tasks(segments: list[Segment], count: int) -> list[list[Segment]]:
    """count runs of consecutive blocks, one per task."""
    bounds = np.linspace(0, len(segments), count + 1).round().astype(int)
    return [segments[a:b] for a, b in zip(bounds[:-1], bounds[1:]) if b > a]


def with_pool(chunks: list[list[Segment]], workers: int) -> list[np.ndarray]:
    with ProcessPoolExecutor(max_workers=workers) as pool:
        results = pool.map(decode_blocks, chunks, [RESOLUTION] * len(chunks))
        return [wave for waves in results for wave in waves]


def with_dask(chunks: list[list[Segment]], workers: int) -> list[np.ndarray]:
    from dask.distributed import Client, LocalCluster

    # One thread per worker: a decode holds the interpreter lock anyway.
    with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        # Scattered first, the blocks go to the workers as data, not inside
        # the task graph.
        futures = client.map(decode_blocks, client.scatter(chunks), resolution=RESOLUTION, pure=False)
        return [wave for waves in client.gather(futures) for wave in waves]


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pulses", type=int, default=200_000, help="pulses in the train")
    parser.add_argument("--blocks", type=int, default=200, help="blocks to split it into")
    parser.add_argument("--workers", type=int, default=4, help="worker processes")
    parser.add_argument("--out", help="directory for train.npy (not written when omitted)")
    args = parser.parse_args()

    env = train(args.pulses)
    t = time.perf_counter()
    start_time, whole = vandrel.decode_envelope(env, vandrel.WaveCache(RESOLUTION))
    t_whole = time.perf_counter() - t
    print(f"{args.pulses} pulses, {len(whole)} samples; one whole decode: {t_whole * 1e3:.0f} ms")

    edges = block_edges(args.pulses, args.blocks, start_time, start_time + len(whole) * RESOLUTION)
    t = time.perf_counter()
    blocks = vandrel.split(env, edges[:-1], edges[1:])
    print(f"split into {len(blocks)} blocks: {(time.perf_counter() - t) * 1e3:.0f} ms")
    segments = list(zip(blocks, edges[:-1].tolist(), edges[1:].tolist()))
    # A few tasks per worker keep them all busy to the end.
    chunks = tasks(segments, min(len(segments), 4 * args.workers))

    runs = {"process pool": with_pool}
    if importlib.util.find_spec("distributed") is not None:
        runs["Dask"] = with_dask
    else:
        print("Dask's distributed scheduler is not installed: process pool only")
    for name, run in runs.items():
        t = time.perf_counter()
        waves = run(chunks, args.workers)
        elapsed = time.perf_counter() - t
        rendered = np.concatenate(waves)
        assert rendered.dtype == whole.dtype and rendered.tobytes() == whole.tobytes(), \
            f"{name}: the segments differ from the whole decode"
        print(f"{name}, {args.workers} workers: {elapsed * 1e3:.0f} ms (start-up included); "
              f"{len(waves)} segments, byte for byte the whole decode")

    if args.out:
        out = Path(args.out)
        out.mkdir(parents=True, exist_ok=True)
        np.save(out / "train.npy", rendered)
        print(f"samples from {start_time} ns written to {out / 'train.npy'}")


if __name__ == "__main__":
    main()
