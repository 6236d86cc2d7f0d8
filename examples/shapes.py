"""Decode one of every primitive shape and plot them side by side.

Each panel shows the samples that decode_envelope returns on a 2e-5 grid:
real shapes as one trace, complex ones (the DRAG shapes, a complex Custom)
as I and Q.

    python examples/shapes.py --out shapes.png
"""
import argparse

import numpy as np

import vandrel

RESOLUTION = 2e-5


def shapes():
    """(title, envelope) for every shape class with a constructor."""
    t = np.linspace(0.0, 1.0, 41)
    wiggle = np.sin(3 * np.pi * t) * np.hanning(len(t))
    return [
        ("Gaussian(t0=1e-3, w=2e-4, amp=1)", vandrel.Gaussian(1e-3, 2e-4, 1.0)),
        ("GaussianDRAG(w=2e-4, coef=4e-5, df=2000, phase=0.5)",
         vandrel.GaussianDRAG(1e-3, 2e-4, 1.0, 4e-5, 2000.0, 0.5)),
        ("CosineDRAG(w=1e-3, coef=1e-4, df=-1500, phase=0)",
         vandrel.CosineDRAG(1e-3, 1e-3, 1.0, 1e-4, -1500.0, 0.0)),
        ("Triangle(tlen=1e-3, fall=False)", vandrel.Triangle(5e-4, 1e-3, 1.0, False)),
        ("Triangle(tlen=1e-3, fall=True)", vandrel.Triangle(5e-4, 1e-3, 1.0, True)),
        ("Rect(tlen=1e-3)", vandrel.Rect(5e-4, 1e-3, 1.0)),
        ("Flattop(tlen=1e-3, w_left=5e-5, w_right=2e-4)",
         vandrel.Flattop(5e-4, 1e-3, 5e-5, 2e-4, 1.0)),
        ("RippleRect(tlen=1e-3, w=5e-5, ripples 0.1, 0.2, 0.05, -0.1)",
         vandrel.RippleRect(5e-4, 1e-3, 1.0, 5e-5, 0.1, 0.2, 0.05, -0.1)),
        ("PowerSineCosine(m=2, n=1, k=1, phase=0)",
         vandrel.PowerSineCosine(5e-4, 1e-3, 1.0, 2, 1, 1.0, 0.0)),
        ("GaussianXPower(w=2e-4, m=1), scaled by 1e4",
         vandrel.GaussianXPower(1e-3, 2e-4, 1.0e4, 1)),
        ("Custom(dt=2.5e-5, 41 real samples)", vandrel.Custom(5e-4, 2.5e-5, wiggle)),
        ("Custom(dt=2.5e-5, 41 complex samples)",
         vandrel.Custom(5e-4, 2.5e-5, wiggle * np.exp(2j * np.pi * t))),
    ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default="shapes.png", help="PNG file to write")
    args = parser.parse_args()

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    wc = vandrel.WaveCache(RESOLUTION)
    panels = shapes()
    cols = 3
    rows = -(-len(panels) // cols)
    fig, axes = plt.subplots(rows, cols, figsize=(4.2 * cols, 2.6 * rows), squeeze=False)
    for ax, (title, env) in zip(axes.flat, panels):
        start, wave = vandrel.decode_envelope(env, wc)
        times = (start + RESOLUTION * np.arange(len(wave))) * 1e3
        if np.iscomplexobj(wave):
            ax.plot(times, wave.real, lw=1.0, label="I")
            ax.plot(times, wave.imag, lw=1.0, label="Q")
            ax.legend(loc="upper right", fontsize=7)
        else:
            ax.plot(times, wave, lw=1.0)
        ax.axhline(0.0, color="0.8", lw=0.5, zorder=0)
        ax.set_title(title, fontsize=8)
        ax.tick_params(labelsize=7)
        ax.set_xlabel("time (ms)", fontsize=7)
        print(f"{repr(env)[:40]:40s} {len(wave):4d} samples ({wave.dtype}) from {start:.6g}")
    for ax in list(axes.flat)[len(panels):]:
        ax.set_visible(False)
    fig.tight_layout()
    fig.savefig(args.out, dpi=110)
    print(f"plot written to {args.out}")


if __name__ == "__main__":
    main()
