"""
One pulse on 1, 2 and 2.4 GS/s grids
====================================

The same pulse decoded for three instruments. At 1 and 2 GS/s the grid step
(1 ns, 0.5 ns) is a whole number of time quanta (1e-5 ns); at 2.4 GS/s the
step, 0.41666... ns, is not. Either way a pulse lands where it was asked to:
times are split into whole grid steps of the exact step and a sub-sample
offset, so the error stays below one quantum at any time in the sequence.
This example measures it.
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
# to far below a quantum, so the difference is where the grid put it. It
# stays within a quantum at every rate, up to 100 µs into the sequence.
offsets = {}
for name, res in rates.items():
    wc = vandrel.WaveCache(res)
    offsets[name] = np.array([landed(vandrel.Gaussian(t0, 4.0, 1.0), wc) for t0 in nominal]) - nominal
    print(f"{name:9s} largest offset {np.abs(offsets[name]).max():.2e} ns")
    assert np.abs(offsets[name]).max() <= 1.01e-5   # one quantum

# %%
# The figure: the offsets against the nominal time, and the pulse itself on
# the three grids.
fig, (left, right) = plt.subplots(1, 2, figsize=(8.5, 3.5), layout="constrained")
for name in rates:
    left.plot(nominal / 1000, offsets[name] * 1e5, ".-", label=name)
left.set(xlabel="nominal centre (µs)", ylabel="landed − nominal (quanta of 1e-5 ns)",
         title="where the pulse lands")
left.legend(fontsize=8)
for name, res in rates.items():
    wc = vandrel.WaveCache(res)
    start, wave = vandrel.decode_envelope(vandrel.Gaussian(20.0, 4.0, 1.0), wc)
    right.plot(start + res * np.arange(len(wave)), wave, "o-", ms=3, label=name)
right.set(xlabel="time (ns)", ylabel="sample (a.u.)", title="Gaussian(20, 4, 1)")
right.legend(fontsize=8)
plt.show()
