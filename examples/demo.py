"""Build realistic pulse trains, decode them and plot the result.

A flux line of a few hundred Gaussians of three widths at sub-sample
positions, and a drive line of thousands of DRAG pulses with complex
amplitudes, mixed onto a carrier and decoded block by block.

    python examples/demo.py --out demo.png
"""
import argparse
import os
import time

import numpy as np

import vandrel


def cached_shapes(wc):
    """Number of distinct shapes held by a cache (one line per feature vector)."""
    return sum(1 for line in repr(wc).splitlines() if line.strip().startswith("["))


def report(label, start, wave, wc, seconds):
    print(f"{label}: {len(wave)} samples ({wave.dtype}), start time {start:.6g}, "
          f"{cached_shapes(wc)} cached shapes, decoded in {seconds * 1e3:.1f} ms")


def flux_train(rng):
    """Gaussians of three widths at jittered positions, built with + and >>."""
    widths = [0.002, 0.004, 0.008]
    train = 0
    for i in range(300):
        w = widths[i % 3]
        pulse = vandrel.Gaussian(0.0, w, 1.0) * float(rng.uniform(0.2, 1.0))
        train += pulse >> (0.03 * i + float(rng.uniform(0, 1e-3)))
    return train


BURST = 100          # pulses per burst
BURST_PERIOD = 6.0   # a burst lasts 5.0, then the line rests for 1.0


def drive_train(rng, n=4000):
    """DRAG pulses in bursts, placed with align, complex amplitudes, mixed onto a carrier."""
    # the DRAG weight is in time units: a quarter of the Gaussian's sigma
    pulse = vandrel.GaussianDRAG(0.0, 0.02, 1.0, 0.002, 0.0, 0.0)
    k = np.arange(n)
    dt = (k // BURST) * BURST_PERIOD + 0.05 * (k % BURST) + rng.uniform(0, 1e-3, n).round(5)
    amp = (rng.uniform(0.5, 1.0, n) * np.exp(1j * rng.uniform(0, 2 * np.pi, n))).astype(np.complex64)
    return vandrel.mix(vandrel.align(pulse, dt, amp), 0.1, 0.3, False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default="demo.png", help="PNG file to write")
    args = parser.parse_args()
    rng = np.random.default_rng(7)

    wc = vandrel.WaveCache(1e-4)
    flux = flux_train(rng)
    t = time.perf_counter()
    flux_start, flux_wave = vandrel.decode_envelope(flux, wc)
    report("flux train (300 Gaussians)", flux_start, flux_wave, wc, time.perf_counter() - t)

    panels = [("flux train: Gaussians of three widths", flux_start, flux_wave, 1e-4)]

    if hasattr(vandrel, "align") and hasattr(vandrel, "GaussianDRAG"):
        wc_drive = vandrel.WaveCache(5e-4)
        drive = drive_train(rng)
        t = time.perf_counter()
        whole_start, whole = vandrel.decode_envelope(drive, wc_drive)
        report("drive train (4000 DRAG pulses)", whole_start, whole,
               wc_drive, time.perf_counter() - t)
        # blocks of ten bursts, with edges in the rests between bursts
        block = 10 * BURST_PERIOD
        starts = np.arange(0.0, 4000 // BURST * BURST_PERIOD, block) - 0.5
        blocks = vandrel.split(drive, starts, starts + block)
        t = time.perf_counter()
        decoded = [vandrel.decode_envelope(b, wc_drive, s, s + block) for b, s in zip(blocks, starts)]
        print(f"drive train split into {len(blocks)} blocks of {len(decoded[0][1])} samples, "
              f"decoded block by block in {(time.perf_counter() - t) * 1e3:.1f} ms")
        panels.append(("drive train: first burst of the first block (I and Q)", decoded[0][0],
                       decoded[0][1][:12000], 5e-4))

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, axes = plt.subplots(len(panels), 1, figsize=(10, 3 * len(panels)), squeeze=False)
    for ax, (title, start, wave, res) in zip(axes[:, 0], panels):
        times = start + res * np.arange(len(wave))
        if np.iscomplexobj(wave):
            ax.plot(times, wave.real, lw=0.6, label="I")
            ax.plot(times, wave.imag, lw=0.6, label="Q")
            ax.legend(loc="upper right")
        else:
            ax.plot(times, wave, lw=0.6)
        ax.set_title(title)
        ax.set_xlabel("time")
    fig.tight_layout()
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    fig.savefig(args.out, dpi=110)
    print(f"plot written to {args.out}")


if __name__ == "__main__":
    main()
