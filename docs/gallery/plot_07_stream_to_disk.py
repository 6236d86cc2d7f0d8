"""
Streaming a train to disk block by block
========================================

A train too long to hold decoded in memory can be written out block by
block: :func:`vandrel.split` cuts it into blocks that tile the time axis on
the grid, each block is decoded in its own window and appended to the file,
and only one block's samples exist at a time. The file is then checked
against one whole decode of the train, byte for byte.

The blocks give exactly the whole decode here because the pulses are in time
order, the blocks are sorted and tile the range on the grid, and every block
ends at least two samples after its last pulse, so no pulse's samples cross
an edge (see :doc:`/guide/long_trains/segments`).
"""
import os
import tempfile

import matplotlib.pyplot as plt
import numpy as np

import vandrel

# %%
# A train of 50,000 DRAG pulses, 40 ns apart, with complex amplitudes and a
# carrier, on a 2 GS/s grid; blocks of 500 pulses whose edges fall in the
# gaps between pulses (each pulse spans 24 ns of its 40).
period, res = 40.0, 0.5
pulse = vandrel.GaussianDRAG(t0=0.0, w=4.0, amp=1.0, coef=0.5, df=0.0, phase=0.0)
n = 50_000
rng = np.random.default_rng(7)
amps = (rng.uniform(0.5, 1.0, n) * np.exp(1j * rng.uniform(0, 2 * np.pi, n))).astype(np.complex64)
train = vandrel.mix(vandrel.align(pulse, 20.0 + period * np.arange(n), amps), 0.02, 0.0, True)

edges = period * np.arange(0, n + 1, 500)                # on the grid, between pulses
blocks = vandrel.split(train, edges[:-1], edges[1:])
print(len(blocks), "blocks")

# %%
# Stream: decode each block in its window and append its bytes to the file.
# The block's samples are dropped before the next one is decoded.
folder = tempfile.mkdtemp()
path = os.path.join(folder, "train.c64")
wc = vandrel.WaveCache(res)
with open(path, "wb") as out:
    for block, a, b in zip(blocks, edges[:-1], edges[1:]):
        _, samples = vandrel.decode_envelope(block, wc, a, b)
        out.write(samples.tobytes())
print(f"wrote {os.path.getsize(path):,} bytes")

# %%
# Check: the file, mapped back as complex64, against one whole decode.
on_disk = np.memmap(path, dtype=np.complex64, mode="r")
_, whole = vandrel.decode_envelope(train, vandrel.WaveCache(res), edges[0], edges[-1])
assert on_disk.tobytes() == whole.tobytes()
print("the file is the whole decode, byte for byte:", len(whole), "samples")

# %%
# The figure: the magnitude read back from disk around one block edge, and
# the edges themselves.
k = 3
t = edges[0] + res * np.arange(len(on_disk))
around = (t >= edges[k] - 200) & (t < edges[k] + 200)
fig, ax = plt.subplots(figsize=(8, 3), layout="constrained")
ax.plot(t[around], np.abs(on_disk[around]), label="|samples| read from the file")
ax.axvline(edges[k], color="C3", ls="--", label="block edge")
ax.set(xlabel="time (ns)", ylabel="magnitude (a.u.)", title=f"{n} pulses streamed in {len(blocks)} blocks")
ax.legend(fontsize=8)
plt.show()
del on_disk
os.remove(path)
os.rmdir(folder)
