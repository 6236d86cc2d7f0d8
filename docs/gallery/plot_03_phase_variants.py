"""
Phase-only variants share one cached shape
==========================================

Virtual-Z gates, phase cycling and tomography play the same pulse at many
phases. For the DRAG shapes and for carriers the phase is applied to the
shared samples when the wave is added up, so all variants cost one cached
shape. For :class:`vandrel.PowerSineCosine` the phase moves the shape itself
(it is part of the cache key), so every phase is a shape of its own.
The cache's ``repr`` lists its keys, and counting them shows the difference.
"""
import matplotlib.pyplot as plt
import numpy as np

import vandrel

phases = np.linspace(0.0, 2 * np.pi, 8, endpoint=False)


def cached_shapes(envelopes):
    """How many sampled shapes one cache holds after decoding all envelopes."""
    wc = vandrel.WaveCache(0.5)
    for env in envelopes:
        vandrel.decode_envelope(env, wc)
    return repr(wc).count("["), wc


# %%
# Eight phases of each kind of pulse, each decoded through one cache.
families = {
    "GaussianDRAG": [vandrel.GaussianDRAG(20.0, 8.0, 1.0, 0.5, 0.0, p) for p in phases],
    "CosineDRAG": [vandrel.CosineDRAG(20.0, 24.0, 1.0, 0.5, 0.0, p) for p in phases],
    "mix: pulse + carrier": [vandrel.mix(vandrel.Gaussian(20.0, 8.0, 1.0), 0.1, p, True) for p in phases],
    "complex factor": [vandrel.Gaussian(20.0, 8.0, 1.0) * complex(np.exp(1j * p)) for p in phases],
    "PowerSineCosine": [vandrel.PowerSineCosine(0.0, 40.0, 1.0, 2, 0, 1.0, p) for p in phases],
}
counts = {}
for name, envs in families.items():
    counts[name], wc = cached_shapes(envs)
    print(f"{name:16s} {counts[name]} cached shape(s) for {len(envs)} phases")

# %%
# What the cache holds for the carriers: one Gaussian and one carrier ramp,
# whatever the phase.
_, wc = cached_shapes(families["mix: pulse + carrier"])
print(repr(wc))

# %%
# The eight DRAG variants are rotations of one another: the same magnitude,
# the phase added.
wc = vandrel.WaveCache(0.5)
waves = [vandrel.decode_envelope(e, wc)[1] for e in families["GaussianDRAG"]]
for p, w in zip(phases, waves):
    assert np.allclose(w, waves[0] * np.exp(1j * p), atol=1e-6)

fig, (left, right) = plt.subplots(1, 2, figsize=(8, 3.3), layout="constrained")
start, _ = vandrel.decode_envelope(families["GaussianDRAG"][0], wc)
t = start + wc.resolution() * np.arange(len(waves[0]))
for p, w in zip(phases, waves):
    left.plot(t, w.real, lw=1, label=f"{p:.2f}")
left.set(xlabel="time (ns)", ylabel="real part (a.u.)", title="GaussianDRAG at 8 phases")
left.legend(title="phase", fontsize=7, ncol=2)
right.barh(list(counts), list(counts.values()), color=["C0", "C0", "C0", "C0", "C3"])
right.set(xlabel="cached shapes for 8 phases", title="one cache per family")
right.invert_yaxis()
plt.show()
