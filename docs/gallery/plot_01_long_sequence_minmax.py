"""
Plotting a long sequence through window decodes
===============================================

A long sequence has far more samples than a figure has pixels, and decoding
it whole only to throw most of it away costs memory. Here a train of 20,000
pulses (about 2 million samples) is drawn as a min/max envelope: the time
axis is cut into as many columns as the figure has, windows of the train are
decoded one after another, and each column keeps the smallest and the
largest sample that fall into it. The memory in use is one window's, and the
figure still shows every spike, which plain subsampling (every n-th sample)
would miss.
"""
import matplotlib.pyplot as plt
import numpy as np

import vandrel

# %%
# The sequence: DRAG pulses every 100 ns on a 1 GS/s grid, with an
# amplitude ramp and a few pulses left out, mixed onto a 50 MHz sideband.
# The times are on the grid, so every pulse shares one cached shape.
pulse = vandrel.GaussianDRAG(t0=0.0, w=8.0, amp=1.0, coef=0.3, df=0.0, phase=0.0)
n = 20_000
times = 50.0 + 100.0 * np.arange(n)
amps = np.linspace(0.2, 1.0, n) * (np.arange(n) % 997 != 0)
train = vandrel.mix(vandrel.align(pulse, times, amps), 0.05, 0.0, True)

wc = vandrel.WaveCache(1.0)
t_start, t_end = 0.0, 100.0 * n             # window bounds on the grid
total = int(round((t_end - t_start) / wc.resolution()))
print(f"{n} pulses, {total} samples")

# %%
# Min/max decimation: 800 columns, filled from windows of 64 columns each.
# Every window starts and ends on the grid and on a column edge, so each
# sample falls into exactly one column.
columns = 800
per_column = total // columns               # samples per column
per_window = 64 * per_column
lo = np.empty(columns)
hi = np.empty(columns)
for first in range(0, total, per_window):
    a = t_start + first * wc.resolution()
    b = min(a + per_window * wc.resolution(), t_end)
    _, wave = vandrel.decode_envelope(train, wc, a, b)
    block = wave.real.reshape(-1, per_column)   # one row per column
    k = first // per_column
    lo[k:k + len(block)] = block.min(axis=1)
    hi[k:k + len(block)] = block.max(axis=1)

# %%
# The same columns from one whole decode, to check the decimation: equal.
_, whole = vandrel.decode_envelope(train, vandrel.WaveCache(1.0), t_start, t_end)
assert np.array_equal(lo, whole.real.reshape(columns, -1).min(axis=1))
assert np.array_equal(hi, whole.real.reshape(columns, -1).max(axis=1))
naive = whole.real[::per_column]             # every n-th sample instead
print(f"most negative sample {lo.min():.3f}; most negative of every {per_column}th sample {naive.min():.3f}")

# %%
# The figure: the min/max band of the whole sequence, the subsampled trace
# for comparison, and one window at full resolution.
column_t = (t_start + per_column * wc.resolution() * (np.arange(columns) + 0.5)) / 1000.0
fig, (top, bottom) = plt.subplots(2, 1, figsize=(8, 5.5), layout="constrained")
top.fill_between(column_t, lo, hi, step="mid", color="C0", label="min/max per column")
top.plot(np.arange(len(naive)) * per_column * wc.resolution() / 1000.0, naive, "C1", lw=0.6,
         label=f"every {per_column}th sample")
top.set(xlabel="time (µs)", ylabel="real part (a.u.)", title=f"{n} pulses, {total:,} samples, 800 columns")
top.legend(loc="lower left", fontsize=8)

start, zoom = vandrel.decode_envelope(train, wc, 99_800.0, 100_400.0)
t = start + wc.resolution() * np.arange(len(zoom))
bottom.plot(t, zoom.real, label="real")
bottom.plot(t, zoom.imag, label="imaginary")
bottom.set(xlabel="time (ns)", ylabel="sample (a.u.)", title="one window at full resolution")
bottom.legend(loc="lower left", fontsize=8)
plt.show()
