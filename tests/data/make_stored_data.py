"""Writes the stored envelopes that tests/python/test_stored_data.py reads.

    tools/python tests/data/make_stored_data.py            # into tests/data/
    tools/python tests/data/make_stored_data.py --out DIR

For every case: the stream of `serialization` (streams/NAME.bin.gz), a
pickle at each protocol from 2 to 5 (pickles/NAME.pN.pkl.gz), each file
gzip-compressed (a train shrinks to about a third), and in
manifest.json
the digests of those files and of the samples that the envelope decodes to
on a fresh cache, with the build and platform that wrote them. The cases
cover every class that pickles (a class of the catalogue without a case of
its own here is stored as the catalogue's small object), nested trees with
shared nodes and a train of 10,000 pulses.

Run it only to add cases: files written by an earlier version must keep
loading, so existing files are never rewritten (--force overrides that).
"""
import argparse
import gzip
import hashlib
import importlib.metadata
import json
import pickle
import struct
import sys
from pathlib import Path

import numpy as np

import vandrel

HERE = Path(__file__).resolve().parent
# This folder, and the checkout's root for the catalogue of the classes.
sys.path[:0] = [str(HERE), str(HERE.parents[1])]
from stored_toolchain import toolchain  # noqa: E402
from testkit.catalogue import ROWS  # noqa: E402

PROTOCOLS = (2, 3, 4, 5)


def mix_exp(start, end, df, phase, dynamical):
    """A lone carrier: Python has no constructor for it, so its stream is
    written by hand (node count, type byte 10, its five fields)."""
    return vandrel.deserialization(
        struct.pack("<Q", 1) + bytes([10]) + struct.pack("<dddd?", start, end, df, phase, dynamical))


def cases():
    """name -> (envelope, resolution of its decode)."""
    g = vandrel.Gaussian(50.0, 10.0, 0.8)
    drag = vandrel.GaussianDRAG(0.0, 6.0, 1.0, 0.4, 0.01, 0.3)
    cos = vandrel.CosineDRAG(30.0, 24.0, 0.7, 2.0, -0.02, 1.1)
    rect = vandrel.Rect(5.0, 40.0, 0.25)
    ft = vandrel.Flattop(10.0, 60.0, 4.0, 8.0, 0.9)
    ripple = vandrel.RippleRect(0.0, 80.0, 0.5, 6.0, 0.1, -0.05, 0.02, 0.03)
    data = np.sin(np.linspace(0.0, np.pi, 33))
    out = {
        "gaussian": (g, 1.0),
        "gaussian_drag": (drag, 0.5),
        "cosine_drag": (cos, 0.5),
        "triangle_rising": (vandrel.Triangle(0.0, 30.0, 0.5, False), 1.0),
        "triangle_falling": (vandrel.Triangle(2.5, 30.0, -0.5, True), 1.0),
        "rect": (rect, 1.0),
        "flattop": (ft, 0.5),
        "ripple_rect": (ripple, 0.5),
        "power_sine_cosine": (vandrel.PowerSineCosine(0.0, 40.0, 1.0, 2, 3, 1.0, 0.2), 0.5),
        "gaussian_x_power": (vandrel.GaussianXPower(20.0, 8.0, 0.05, 2), 0.5),
        "custom_real": (vandrel.Custom(3.0, 1.5, data), 0.5),
        "custom_complex": (vandrel.Custom(-4.0, 0.75, (data * np.exp(0.4j)).astype(np.complex64)), 0.25),
        "mix_exp": (mix_exp(10.0, 50.0, 0.05, 0.7, True), 1.0),
        "env_mix": (vandrel.mix(g, 0.1, 0.3, False), 0.5),
        "env_shift": (g >> 12.3, 1.0),
        "real_env_prod": (g * -0.5, 1.0),
        "complex_env_prod": (g * (0.3 - 0.4j), 1.0),
        "env_sum": (g + rect + (ft >> 100.0), 1.0),
    }
    # A nested tree: sums of shifted products of mixes, with one pulse
    # shared along several paths and a sum inside a mix.
    inner = (drag >> 20.0) * 0.5 + (cos >> 50.0)
    shared = vandrel.mix(inner, 0.02, 0.1, True)
    nested = shared + (shared >> 200.0) * 1j + vandrel.mix(g + (g >> 30.0), -0.03, 0.0, False) + (ripple >> 400.0)
    out["nested"] = (nested, 0.5)
    # A train of 10,000 DRAG pulses with jitter and complex amplitudes, mixed.
    rng = np.random.default_rng(24)
    times = 20.0 + 40.0 * np.arange(10_000) + rng.integers(0, 5, 10_000) * 0.1
    amps = (rng.uniform(0.5, 1.0, 10_000) * np.exp(1j * rng.uniform(0, 2 * np.pi, 10_000))).astype(np.complex64)
    pulse = vandrel.GaussianDRAG(0.0, 4.0, 1.0, 0.5, 0.0, 0.0)
    out["train_10k"] = (vandrel.mix(vandrel.align(pulse, times, amps), 0.05, 0.2, False), 0.5)
    # Every other class of the catalogue (testkit/catalogue.py) as its small
    # object, so that a class added later gets its files from the next run.
    stored = {type(env).__name__ for env, _ in out.values()}
    out.update({row.name: (row.make(), 1e-5) for row in ROWS if row.name not in stored})
    return out


def store(path, data):
    """Writes data gzip-compressed, with no time stamp, so the file depends
    on the data alone."""
    path.write_bytes(gzip.compress(data, compresslevel=9, mtime=0))


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def decoded(env, resolution):
    """What the envelope decodes to on a fresh cache: its digest and a few
    figures that a build with other math libraries should come close to."""
    start, wave = vandrel.decode_envelope(env, vandrel.WaveCache(resolution))
    wide = wave.astype(np.complex128)
    return {
        "start_time": start,
        "dtype": str(wave.dtype),
        "length": len(wave),
        "samples_sha256": sha256(struct.pack("<d", start) + str(wave.dtype).encode() + wave.tobytes()),
        "sum": [float(wide.sum().real), float(wide.sum().imag)],
        "l2": float(np.sqrt(np.sum(np.abs(wide) ** 2))),
        "max_abs": float(np.abs(wide).max()),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", type=Path, default=HERE)
    parser.add_argument("--force", action="store_true", help="rewrite existing files")
    args = parser.parse_args()
    (args.out / "streams").mkdir(parents=True, exist_ok=True)
    (args.out / "pickles").mkdir(parents=True, exist_ok=True)
    manifest_path = args.out / "manifest.json"
    manifest = json.loads(manifest_path.read_text()) if manifest_path.exists() else {"cases": {}}
    written = 0
    for name, (env, resolution) in cases().items():
        if name in manifest["cases"] and not args.force:
            continue
        stream = vandrel.serialization(env)
        store(args.out / "streams" / f"{name}.bin.gz", stream)
        pickles = {}
        for protocol in PROTOCOLS:
            blob = pickle.dumps(env, protocol=protocol)
            store(args.out / "pickles" / f"{name}.p{protocol}.pkl.gz", blob)
            pickles[str(protocol)] = sha256(blob)
        manifest["cases"][name] = {
            "class": type(env).__name__,
            "resolution": resolution,
            "stream_sha256": sha256(stream),
            "pickle_sha256": pickles,
            "written_by": importlib.metadata.version("vandrel"),
            "toolchain": toolchain(),
            **decoded(env, resolution),
        }
        written += 1
    manifest_path.write_text(json.dumps(manifest, indent=1, sort_keys=True) + "\n")
    print(f"{written} case(s) written, {len(manifest['cases'])} in {manifest_path}")


if __name__ == "__main__":
    main()
