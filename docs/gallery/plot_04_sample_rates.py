"""
One pulse on 1, 2 and 2.4 GS/s grids
====================================

The same pulse decoded for three instruments. At 1 and 2 GS/s the grid step
(1 ns, 0.5 ns) is a whole number of time quanta (1e-5 ns), and a pulse lands
where it was asked to, at any time. At 2.4 GS/s the step, 0.41666... ns, is
not: times are counted in quanta, the step's count is rounded, and the
difference adds up with every step from time 0. A pulse then lands a little
away from its nominal time, and the further from 0, the further off. This
example measures how far, instead of hiding it, and shows the way out.
"""
import matplotlib.pyplot as plt
import numpy as np

import vandrel


def landed(env, wc):
    """Where the decoded pulse's centre of mass lies on the samples' own time
    axis (sample i at start_time + i * resolution)."""
    start, wave = vandrel.decode_envelope(env, wc)
    t = start + wc.resolution() * np.arange(len(wave))
    w = np.asarray(wave, dtype=np.float64)
    return float(np.sum(t * w) / np.sum(w))


rates = {"1 GS/s": 1.0, "2 GS/s": 0.5, "2.4 GS/s": 1 / 2.4}
nominal = np.linspace(10.0, 100_000.0, 41)            # up to 100 µs into a sequence

# %%
# A Gaussian of 4 ns at each nominal time; its centre of mass is its centre
# to far below a quantum, so the difference is where the grid put it.
offsets = {}
for name, res in rates.items():
    wc = vandrel.WaveCache(res)
    offsets[name] = np.array([landed(vandrel.Gaussian(t0, 4.0, 1.0), wc) for t0 in nominal]) - nominal
    print(f"{name:9s} largest offset {np.abs(offsets[name]).max():.2e} ns")

# %%
# The way out: a time unit in which the step is many quanta, so the rounding
# of its count matters a thousand times less. In picoseconds the 2.4 GS/s
# step is 416.666... ps, and the same pulses land within a picosecond of
# their times up to 100 µs. (Or choose a rate whose step is a whole number
# of quanta, as 1 and 2 GS/s are in nanoseconds.)
wc_ps = vandrel.WaveCache(1000 / 2.4)
in_ps = np.array([landed(vandrel.Gaussian(t0 * 1000, 4000.0, 1.0), wc_ps) for t0 in nominal]) - nominal * 1000
print(f"2.4 GS/s in ps: largest offset {np.abs(in_ps).max() / 1000:.2e} ns")

# %%
# The figure: the offsets against the nominal time, and the pulse itself on
# the three grids near the start of the sequence, where they agree.
fig, (left, right) = plt.subplots(1, 2, figsize=(8.5, 3.5), layout="constrained")
for name in rates:
    left.plot(nominal / 1000, offsets[name], ".-", label=name + ", unit ns")
left.plot(nominal / 1000, in_ps / 1000, ".-", label="2.4 GS/s, unit ps")
left.set(xlabel="nominal centre (µs)", ylabel="landed − nominal (ns)", title="where the pulse lands")
left.legend(fontsize=8)
for name, res in rates.items():
    wc = vandrel.WaveCache(res)
    start, wave = vandrel.decode_envelope(vandrel.Gaussian(20.0, 4.0, 1.0), wc)
    right.plot(start + res * np.arange(len(wave)), wave, "o-", ms=3, label=name)
right.set(xlabel="time (ns)", ylabel="sample", title="Gaussian(20, 4, 1)")
right.legend(fontsize=8)
plt.show()
