"""Decode many channels on a Dask cluster.

The same channel decoding as parallel_channels.py, on Dask's distributed
scheduler: the way to spread work past one machine. Here the cluster is a
LocalCluster of worker processes; point the Client at a scheduler address
(--scheduler tcp://host:8786) to use a real cluster, whose workers need
vandrel installed. Envelopes reach the workers pickled, like any argument.

Dask is needed by this example only, not by vandrel:

    pip install "dask[distributed]"
    python examples/dask_channels.py --channels 16 --pulses 4000 --workers 4 --out out/
"""
import argparse
import sys
import time
from pathlib import Path
from typing import Any

import numpy as np

import vandrel

# Times in nanoseconds, frequencies in GHz: a 2 GS/s AWG.
RESOLUTION = 0.5


def channel(k: int, pulses: int) -> vandrel.AbstractEnvelope:
    """Drive line k: DRAG pulses every 40 ns with random complex amplitudes
    and timing jitter below one sample, on a sideband of its own, plus a
    flat-top readout pulse at the end."""
    rng = np.random.default_rng(k)
    drag = vandrel.GaussianDRAG(t0=0.0, w=8.0, amp=1.0, coef=0.5, df=0.0, phase=0.0)
    dt = 40.0 * np.arange(pulses) + 20.0 + rng.uniform(0.0, RESOLUTION, pulses).round(3)
    amp = (rng.uniform(0.2, 1.0, pulses) * np.exp(2j * np.pi * rng.uniform(size=pulses))).astype(np.complex64)
    readout = vandrel.Flattop(t0=40.0 * pulses + 20.0, tlen=400.0, w_left=4.0, w_right=4.0, amp=0.3)
    return vandrel.mix(vandrel.align(drag, dt, amp) + readout, 0.05 + 0.01 * k, 0.0, False)


def decode_channel(env: vandrel.AbstractEnvelope, resolution: float) -> tuple[float, np.ndarray]:
    """Runs on a worker. Tasks may land on any worker, so each one makes its
    own cache; the shapes of one channel are still computed once."""
    return vandrel.decode_envelope(env, vandrel.WaveCache(resolution))


def main() -> None:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--channels", type=int, default=16, help="number of channels")
    parser.add_argument("--pulses", type=int, default=4000, help="pulses per channel")
    parser.add_argument("--workers", type=int, default=4, help="worker processes of the local cluster")
    parser.add_argument("--scheduler", help="address of an existing scheduler instead of a local cluster")
    parser.add_argument("--out", help="directory for channels.npz (not written when omitted)")
    args = parser.parse_args()

    try:
        from dask.distributed import Client, LocalCluster
    except ImportError:
        sys.exit("this example needs Dask's distributed scheduler: pip install 'dask[distributed]'")

    envelopes = [channel(k, args.pulses) for k in range(args.channels)]
    wc = vandrel.WaveCache(RESOLUTION)
    serial = [vandrel.decode_envelope(env, wc) for env in envelopes]

    if args.scheduler:
        cluster = None
        client = Client(args.scheduler)
    else:
        # One thread per worker: a decode holds the interpreter lock anyway.
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True,
                               dashboard_address=None)
        client = Client(cluster)
    try:
        t = time.perf_counter()
        futures = client.map(decode_channel, envelopes, resolution=RESOLUTION, pure=False)
        results = client.gather(futures)
        elapsed = time.perf_counter() - t
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    for k, ((s0, w0), (s1, w1)) in enumerate(zip(serial, results)):
        assert s0 == s1 and w0.dtype == w1.dtype and np.array_equal(w0, w1), f"channel {k} differs"
    samples = sum(len(w) for _, w in results)
    print(f"{args.channels} channels decoded on the cluster in {elapsed * 1e3:.0f} ms: "
          f"{samples} samples, identical to the serial decode")

    if args.out:
        out = Path(args.out)
        out.mkdir(parents=True, exist_ok=True)
        arrays: dict[str, Any] = {f"channel{k}": w for k, (_, w) in enumerate(results)}
        np.savez(out / "channels.npz", start_times=np.array([s for s, _ in results]), **arrays)
        print(f"waves written to {out / 'channels.npz'}")


if __name__ == "__main__":
    main()
