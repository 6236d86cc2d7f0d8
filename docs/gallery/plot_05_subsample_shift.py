"""
A sub-sample shift against the analytic formula
===============================================

Pulses whose times fall between grid points are not moved onto the grid:
the shape is evaluated at the grid times with the offset taken into account.
Here a Gaussian is decoded at five positions a fifth of a sample apart and
compared with its formula, amp · exp(−(t − t0)² / (2σ²)), evaluated at the
decoded samples' own times.
"""
import matplotlib.pyplot as plt
import numpy as np

import vandrel

w, amp = 6.0, 0.9
sigma = w / np.sqrt(8 * np.log(2))
wc = vandrel.WaveCache(1.0)

fig, (left, right) = plt.subplots(1, 2, figsize=(8.5, 3.5), layout="constrained")
worst = 0.0
for k in range(5):
    t0 = 30.0 + k / 5                                 # 30.0, 30.2, ..., 30.8
    start, wave = vandrel.decode_envelope(vandrel.Gaussian(t0, w, amp), wc)
    t = start + wc.resolution() * np.arange(len(wave))
    formula = amp * np.exp(-((t - t0) ** 2) / (2 * sigma**2))
    inside = (t >= t0 - 3 * w) & (t < t0 + 3 * w)   # the support; the closing samples are 0
    error = wave[inside] - formula[inside]
    worst = max(worst, float(np.abs(error).max()))
    left.plot(t, wave, "o", ms=3, color=f"C{k}", label=f"t0 = {t0:.1f}")
    fine = np.linspace(t[0], t[-1], 400)
    left.plot(fine, amp * np.exp(-((fine - t0) ** 2) / (2 * sigma**2)), color=f"C{k}", lw=0.6)
    right.plot(t[inside], error, ".-", color=f"C{k}", lw=0.6)

print(f"largest difference from the formula: {worst:.1e} (float32 rounding is {np.finfo(np.float32).eps * amp:.1e})")
assert worst < 1e-6
print(repr(wc).count("["), "cached shapes: one per sub-sample offset")

left.set(xlabel="time (ns)", ylabel="sample (a.u.)", title="decoded (dots) and formula (lines)")
left.set_xlim(15, 50)
left.legend(fontsize=7)
right.set(xlabel="time (ns)", ylabel="decoded − formula (a.u.)", title="difference inside the support")
plt.show()
