"""
Quantising to int16 for upload
==============================

Many AWGs take 16-bit integer samples, in waveforms whose length is a
multiple of a granularity (here 32 samples) and at least a minimum length
(here 256). This example decodes an I/Q pulse pair, scales it to the DAC's
full scale, rounds it to int16 with saturation, pads it with zeros at both
ends to the granularity and interleaves I and Q as the instrument expects.
"""
import matplotlib.pyplot as plt
import numpy as np

import vandrel

granularity, minimum, full_scale = 32, 256, 32767

# %%
# Two DRAG pulses, 90 degrees apart, on a 2 GS/s grid, with an
# amplitude of 1.0 meaning the DAC's full scale.
x90 = vandrel.GaussianDRAG(t0=0.0, w=10.0, amp=0.5, coef=0.4, df=0.0, phase=0.0)
seq = x90 + (x90 >> 40.0) * 1j
wc = vandrel.WaveCache(0.5)
start, wave = vandrel.decode_envelope(seq, wc)


def to_int16(x):
    """Round to the nearest step of full scale, saturating at the rails."""
    return np.clip(np.rint(np.asarray(x, dtype=np.float64) * full_scale), -32768, 32767).astype(np.int16)


def pad(samples, before):
    """Zeros before (whole granules) and after, up to the granularity and the minimum."""
    total = max(minimum, -(-(before + len(samples)) // granularity) * granularity)
    out = np.zeros(total, dtype=samples.dtype)
    out[before:before + len(samples)] = samples
    return out


# %%
# Two granules of zeros in front keep the pulse's first sample clear of the
# instrument's start-up; the start time moves back by as many samples.
lead = 2 * granularity
i_part, q_part = pad(to_int16(wave.real), lead), pad(to_int16(wave.imag), lead)
upload_start = start - lead * wc.resolution()
interleaved = np.empty(2 * len(i_part), dtype="<i2")   # I0 Q0 I1 Q1 ... little-endian
interleaved[0::2], interleaved[1::2] = i_part, q_part
payload = interleaved.tobytes()

assert len(i_part) % granularity == 0 and len(i_part) >= minimum
error = i_part[lead:lead + len(wave)] / full_scale - wave.real
assert np.abs(error).max() <= 0.5 / full_scale + 1e-7     # within half a step
print(f"{len(wave)} samples -> {len(i_part)} per channel, {len(payload)} bytes, "
      f"starting at {upload_start} ns; largest rounding error {np.abs(error).max() * full_scale:.3f} LSB")

# %%
# The figure: the int16 codes of both channels, the padding shaded, and the
# rounding error in steps of the DAC (LSB).
t = upload_start + wc.resolution() * np.arange(len(i_part))
fig, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(8, 5), layout="constrained")
top.step(t, i_part, where="post", label="I")
top.step(t, q_part, where="post", label="Q")
top.axvspan(t[0], t[lead], color="0.9", label="padding")
top.axvspan(t[lead + len(wave)], t[-1] + wc.resolution(), color="0.9")
top.set(ylabel="int16 code", title=f"{len(i_part)} samples per channel, a multiple of {granularity}")
top.legend(fontsize=8)
bottom.plot(t[lead:lead + len(wave)], error * full_scale, ".", ms=3)
bottom.set(xlabel="time (ns)", ylabel="error (LSB)", ylim=(-0.6, 0.6))
plt.show()
