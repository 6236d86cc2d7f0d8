"""The W1 drive train decoded at 2.4 GS/s, whose grid step (1/2400 of the
time unit) is not a whole number of time quanta, against the same train at
2 GS/s (a whole step): per-sample cost, dropped and kept, from one run."""
from harness import interleaved
from report import columns
from workloads import DriveTrain

import vandrel

RATES = {"2 GS/s": 5e-4, "2.4 GS/s": 1 / 2400}


def rate_rows(n, repeats):
    trains = {name: DriveTrain(n, res=res) for name, res in RATES.items()}
    envs = {name: t.build() for name, t in trains.items()}
    caches = {name: vandrel.WaveCache(res) for name, res in RATES.items()}
    samples = {name: len(vandrel.decode_envelope(envs[name], caches[name])[1]) for name in RATES}
    decodes = {name: (lambda name=name: vandrel.decode_envelope(envs[name], caches[name]))
               for name in RATES}
    rows = [(f"R1 W1 train, {n} pulses, warm cache, per sample", "", "")]
    for regime, keep in (("dropped", False), ("kept", True)):
        m = interleaved(decodes, repeats, keep=keep)
        per = {name: m[name]["s"] / samples[name] for name in RATES}
        for name in RATES:
            rows.append((f"  {name}, {regime}: {samples[name]} samples",
                         f"{per[name] * 1e9:.2f} ns", f"{m[name]['faults']:.0f} faults"))
        rows.append((f"  2.4 GS/s / 2 GS/s, {regime}", f"{per['2.4 GS/s'] / per['2 GS/s']:.2f}",
                     "(about 1)"))
    return columns(rows)
