"""Decode many channels at once in worker processes.

vandrel keeps the interpreter lock while it decodes, so threads do not run
decodes side by side; processes do. Envelopes pickle into the compact binary
form of their tree, so they travel to the workers as ordinary arguments of a
process pool. Each worker keeps one WaveCache per grid step for its whole
life, so the shapes it computes for one channel serve the next one.

The parallel result is checked sample for sample against a serial decode.
Processes pay off when decoding dominates: long channels, many distinct
shapes (pulses off the grid, costly shapes such as RippleRect), or workers
that consume the samples themselves instead of sending them back.

    python examples/parallel_channels.py --channels 16 --pulses 4000 --workers 4 --out out/
"""
import argparse
import pickle
import time
from concurrent.futures import ProcessPoolExecutor
from itertools import repeat
from pathlib import Path
from typing import Any

import numpy as np

import vandrel

# Times in nanoseconds, frequencies in GHz: a 2 GS/s AWG.
RESOLUTION = 0.5

# One cache per grid step, per worker process; it lives as long as the worker.
_caches: dict[float, vandrel.WaveCache] = {}


def channel(k: int, pulses: int) -> vandrel.AbstractEnvelope:
    """Drive line k: DRAG pulses every 40 ns with random complex amplitudes
    and timing jitter below one sample, on a sideband of its own, plus a
    flat-top readout pulse at the end."""
    rng = np.random.default_rng(k)
    drag = vandrel.GaussianDRAG(t0=0.0, w=8.0, amp=1.0, coef=0.5, df=0.0, phase=0.0)
    # Positions off the grid select other sub-sample offsets, hence other
    # cached shapes: this is what makes a channel costly to decode.
    dt = 40.0 * np.arange(pulses) + 20.0 + rng.uniform(0.0, RESOLUTION, pulses).round(3)
    amp = (rng.uniform(0.2, 1.0, pulses) * np.exp(2j * np.pi * rng.uniform(size=pulses))).astype(np.complex64)
    readout = vandrel.Flattop(t0=40.0 * pulses + 20.0, tlen=400.0, w_left=4.0, w_right=4.0, amp=0.3)
    return vandrel.mix(vandrel.align(drag, dt, amp) + readout, 0.05 + 0.01 * k, 0.0, False)


def decode_channel(env: vandrel.AbstractEnvelope, resolution: float) -> tuple[float, np.ndarray]:
    """Runs in a worker: decodes one channel through the worker's cache."""
    cache = _caches.get(resolution)
    if cache is None:
        cache = _caches[resolution] = vandrel.WaveCache(resolution)
    return vandrel.decode_envelope(env, cache)


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--channels", type=int, default=16, help="number of channels")
    parser.add_argument("--pulses", type=int, default=4000, help="pulses per channel")
    parser.add_argument("--workers", type=int, default=4, help="worker processes")
    parser.add_argument("--out", help="directory for channels.npz (not written when omitted)")
    args = parser.parse_args()

    envelopes = [channel(k, args.pulses) for k in range(args.channels)]
    size = len(pickle.dumps(envelopes[0]))
    print(f"{args.channels} channels of {args.pulses} pulses; one pickles to {size} bytes")

    t = time.perf_counter()
    wc = vandrel.WaveCache(RESOLUTION)
    serial = [vandrel.decode_envelope(env, wc) for env in envelopes]
    t_serial = time.perf_counter() - t

    t = time.perf_counter()
    with ProcessPoolExecutor(max_workers=args.workers) as pool:
        parallel = list(pool.map(decode_channel, envelopes, repeat(RESOLUTION)))
    t_parallel = time.perf_counter() - t

    for k, ((s0, w0), (s1, w1)) in enumerate(zip(serial, parallel)):
        assert s0 == s1 and w0.dtype == w1.dtype and np.array_equal(w0, w1), f"channel {k} differs"
    samples = sum(len(w) for _, w in serial)
    print(f"serial: {t_serial * 1e3:.0f} ms; {args.workers} processes: {t_parallel * 1e3:.0f} ms "
          f"(pool start-up included); {samples} samples, identical")

    if args.out:
        out = Path(args.out)
        out.mkdir(parents=True, exist_ok=True)
        arrays: dict[str, Any] = {f"channel{k}": w for k, (_, w) in enumerate(parallel)}
        np.savez(out / "channels.npz", start_times=np.array([s for s, _ in parallel]), **arrays)
        print(f"waves written to {out / 'channels.npz'}")


if __name__ == "__main__":
    main()
