"""
A long flat-top in a small waveform memory
==========================================

A 200 µs flux pulse at 1 GS/s is 200,000 samples, more than a waveform
memory of 16,384 samples holds. The usual answer is to upload its two edges
as waveforms of their own and play the flat middle as one short constant
block repeated by the sequencer. Window decodes give exactly those pieces.

:func:`vandrel.split` is no help here: it cuts a *sequence* between pulses
and refuses a block edge inside a pulse, and the flat-top is one pulse.
"""
import matplotlib.pyplot as plt
import numpy as np

import vandrel

# %%
# The pulse, its memory limit and the sequencer's granularity: waveforms
# are uploaded in multiples of 16 samples, and the hold is one block of 1024
# samples played again and again.
amp = 0.6
ft = vandrel.Flattop(t0=100.0, tlen=200_000.0, w_left=20.0, w_right=40.0, amp=amp)
wc = vandrel.WaveCache(1.0)
memory, granule, hold_block = 16_384, 16, 1024

try:
    vandrel.split(ft, [0.0, 1000.0], [1000.0, 201_000.0])
except RuntimeError as err:
    print("split:", err)

# %%
# The edges: windows from the pulse's first sample and up to a little past
# its last one, each a whole number of granules and long enough to reach the
# flat part, where a Flattop's samples are exactly ``amp`` (the two error
# functions are 1 and -1 there, in float32). The hold fills the time between
# them in whole blocks; the rising edge takes the remainder, and the whole
# is padded with zeros at the end to a whole number of granules.
res = wc.resolution()
a = np.floor(ft.start() / res) * res                   # the first sample's grid time
total = int(np.ceil((ft.end() - a) / res)) + 2         # up to the pulse's last sample
total = -(-total // granule) * granule                 # padded to whole granules
b = a + total * res
edge = granule * int(np.ceil(2 * 3 * 40.0 / (granule * res)))   # twice three widths
blocks = (total - 2 * edge) // hold_block
rising_len = total - edge - blocks * hold_block
assert rising_len % granule == 0 and rising_len <= memory and edge <= memory

_, rising = vandrel.decode_envelope(ft, wc, a, a + rising_len * res)
_, falling = vandrel.decode_envelope(ft, wc, b - edge * res, b)
_, hold = vandrel.decode_envelope(ft, wc, a + rising_len * res, a + (rising_len + hold_block) * res)
assert np.all(hold == np.float32(amp))                 # the hold is flat, to the last bit
print(f"rising edge {len(rising)} samples, hold {len(hold)} samples x {blocks}, falling edge {len(falling)}")

# %%
# What the sequencer plays, put together, against one whole decode of the
# pulse in the same window: the same samples, byte for byte, from less than
# a tenth of the memory.
played = np.concatenate([rising, np.tile(hold, blocks), falling])
_, whole = vandrel.decode_envelope(ft, vandrel.WaveCache(1.0), a, b)
assert played.tobytes() == whole.tobytes()
print("uploaded:", len(rising) + len(hold) + len(falling), "samples for", len(whole))

# %%
# The figure: the three uploaded pieces where the sequencer plays them, with
# the time axis broken around the long hold.
fig, (left, right) = plt.subplots(1, 2, sharey=True, figsize=(8, 3.5), layout="constrained")
t = a + res * np.arange(len(whole))
r = len(rising)
f = len(whole) - len(falling)
for ax in (left, right):
    ax.plot(t[:r], rising, "C0", label="rising edge (uploaded)")
    for k in range(blocks):
        s = r + k * hold_block
        ax.plot(t[s:s + hold_block], hold, "C1", label="hold block (repeated)" if k == 0 else None)
    ax.plot(t[f:], falling, "C2", label="falling edge (uploaded)")
left.set_xlim(a - 20, a + r + 400)
right.set_xlim(b - edge - 400, b + 20)
left.set(xlabel="time (ns)", ylabel="sample (a.u.)", title="start")
# Near 200 µs, nanosecond tick labels run into each other: microseconds.
right.xaxis.set_major_formatter(lambda x, pos: f"{x / 1000:.1f}")
right.set(xlabel="time (µs)", title="end")
left.legend(loc="center right", fontsize=8)
plt.show()
