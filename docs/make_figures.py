"""Draw the figures of the user's guide (README.md) from decoded envelopes.

    python docs/make_figures.py            # writes docs/shapes.png, docs/grid.png, docs/mix.png
    python docs/make_figures.py --out DIR  # somewhere else

Times are in nanoseconds and frequencies in GHz, as in the guide; samples
are in the arbitrary units of the amplitudes (a.u.).
"""
import argparse
from pathlib import Path

import numpy as np

import vandrel


def samples(env, wc):
    """(times, wave) of a whole decode."""
    start, wave = vandrel.decode_envelope(env, wc)
    return start + wc.resolution() * np.arange(len(wave)), wave


def shape_gallery():
    """(constructor call, envelope) for every primitive shape, on 0..100 ns."""
    t = np.linspace(0.0, 1.0, 9)
    return [
        ("Gaussian(50, 12, 1)", vandrel.Gaussian(50.0, 12.0, 1.0)),
        ("GaussianDRAG(50, 12, 1, 4, 0, 0)", vandrel.GaussianDRAG(50.0, 12.0, 1.0, 4.0, 0.0, 0.0)),
        ("CosineDRAG(50, 60, 1, 8, 0.05, 0)", vandrel.CosineDRAG(50.0, 60.0, 1.0, 8.0, 0.05, 0.0)),
        ("Triangle(20, 60, 1, False)", vandrel.Triangle(20.0, 60.0, 1.0, False)),
        ("Rect(20, 60, 1)", vandrel.Rect(20.0, 60.0, 1.0)),
        ("Flattop(20, 60, 2, 8, 1)", vandrel.Flattop(20.0, 60.0, 2.0, 8.0, 1.0)),
        ("RippleRect(20, 60, 1, 3, 0.1, 0.2, 0.05, -0.1)",
         vandrel.RippleRect(20.0, 60.0, 1.0, 3.0, 0.1, 0.2, 0.05, -0.1)),
        ("PowerSineCosine(20, 60, 1, 2, 0, 1, 0)", vandrel.PowerSineCosine(20.0, 60.0, 1.0, 2, 0, 1.0, 0.0)),
        ("GaussianXPower(50, 12, 0.1, 1)", vandrel.GaussianXPower(50.0, 12.0, 0.1, 1)),
        ("Custom(20, 7.5, 9 samples)", vandrel.Custom(20.0, 7.5, np.sin(np.pi * t) ** 2 * (1 - 0.5 * t))),
    ]


def draw_shapes(plt, path):
    wc = vandrel.WaveCache(0.5)
    panels = shape_gallery()
    fig, axes = plt.subplots(2, 5, figsize=(15, 5), sharex=True, sharey=True)
    for ax, (title, env) in zip(axes.flat, panels):
        times, wave = samples(env, wc)
        if np.iscomplexobj(wave):
            ax.plot(times, wave.real, lw=1.2, label="real (I)")
            ax.plot(times, wave.imag, lw=1.2, label="imag (Q)")
            ax.legend(loc="lower right", fontsize=7)
        else:
            ax.plot(times, wave, lw=1.2)
        ax.axhline(0.0, color="0.85", lw=0.6, zorder=0)
        ax.set_title(title, fontsize=8)
        ax.set_xlim(0, 100)
    for ax in axes[1]:
        ax.set_xlabel("time (ns)")
    for ax in axes[:, 0]:
        ax.set_ylabel("sample (a.u.)")
    fig.suptitle("Every primitive shape, decoded on a 0.5 ns grid", fontsize=11)
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def draw_grid(plt, path):
    """A pulse on a coarse grid at two positions one fifth of a step apart."""
    coarse, fine = vandrel.WaveCache(1.0), vandrel.WaveCache(1e-2)
    fig, axes = plt.subplots(1, 2, figsize=(11, 3.4), sharey=True)
    for ax, t0 in zip(axes, (10.0, 10.2)):
        g = vandrel.Gaussian(t0, 2.0, 1.0)
        ft, fw = samples(g, fine)
        ct, cw = samples(g, coarse)
        ax.plot(ft, fw, color="0.6", lw=1, label="shape")
        ax.plot(ct, cw, "o", color="C0", label=f"{len(cw)} decoded samples")
        ax.axvspan(g.start(), g.end(), color="C1", alpha=0.12, label="start() .. end()")
        ax.axvline(ct[0], color="C0", ls=":", lw=1)
        ax.annotate("start_time", (ct[0], 0.9), xytext=(4, 0), textcoords="offset points", fontsize=8, color="C0")
        ax.set_title(f"Gaussian(t0={t0}, w=2, amp=1) on WaveCache(1.0)", fontsize=9)
        ax.set_xlabel("time (ns)")
        ax.legend(loc="upper right", fontsize=7)
    axes[0].set_ylabel("sample (a.u.)")
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def draw_mix(plt, path):
    """Three copies of one mixed pulse, with either phase convention."""
    wc = vandrel.WaveCache(0.25)
    pulse = vandrel.Gaussian(0.0, 8.0, 1.0)
    fig, axes = plt.subplots(2, 1, figsize=(11, 4.6), sharex=True, sharey=True)
    for ax, dynamical in zip(axes, (True, False)):
        train = vandrel.align(vandrel.mix(pulse, 0.1, 0.0, dynamical), [30.0, 72.5, 115.0])
        times, wave = samples(train, wc)
        ax.plot(times, np.abs(wave), color="0.6", lw=1, label="|env|")
        ax.plot(times, wave.real, lw=1.1, label="real part")
        ax.set_title(f"align(mix(pulse, df=0.1, phase=0, dynamical={dynamical}), [30, 72.5, 115])", fontsize=9)
        ax.legend(loc="upper right", fontsize=7)
        ax.set_ylim(-1.15, 1.3)
        ax.set_ylabel("sample (a.u.)")
    axes[0].text(0.01, 0.88, "carrier fixed to t = 0: each copy sees another phase", transform=axes[0].transAxes,
                 fontsize=8)
    axes[1].text(0.01, 0.88, "carrier moves with each shift: identical copies", transform=axes[1].transAxes,
                 fontsize=8)
    axes[1].set_xlabel("time (ns)")
    fig.tight_layout()
    fig.savefig(path, dpi=90)
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=str(Path(__file__).resolve().parent), help="directory to write to")
    args = parser.parse_args()
    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)

    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    for name, draw in (("shapes.png", draw_shapes), ("grid.png", draw_grid), ("mix.png", draw_mix)):
        draw(plt, out / name)
        print(f"wrote {out / name}")


if __name__ == "__main__":
    main()
