"""Random envelope trees for differential tests: every primitive, nested sums
(through shifts, products and mixes), Custom data, align and mix trains,
sub-sample offsets, shapes whose keys collide with different lengths, and
non-finite amplitudes. tree(random.Random(seed)) is reproducible."""
import math

import numpy as np

import vandrel as V

RES = [1e-5, 2e-5, 1e-4, 1.5e-5, 3e-4]


def primitive(r):
    t = r.choice([r.uniform(-2e-3, 2e-3), round(r.uniform(-2e-3, 2e-3), 5),
                  round(r.uniform(-2e-3, 2e-3), 4)])
    w = r.choice([1e-4, 1e-4 + 4e-6, 2e-4, r.uniform(2e-5, 3e-4)])
    amp = r.choice([1.0, -0.5, r.uniform(-2, 2), math.inf, math.nan]) if r.random() < 0.1 \
        else r.uniform(-2, 2)
    kind = r.randrange(11)
    if kind == 0:
        return V.Gaussian(t, w, amp)
    if kind == 1:
        return V.GaussianDRAG(t, w, amp, r.uniform(-1, 1), r.uniform(-100, 100), r.uniform(-3, 3))
    if kind == 2:
        return V.CosineDRAG(t, w, amp, r.uniform(-1, 1), r.uniform(-100, 100), r.uniform(-3, 3))
    if kind == 3:
        return V.Triangle(t, w * 3, amp, r.random() < 0.5)
    if kind == 4:
        return V.Rect(t, w * 3, amp)
    if kind == 5:
        return V.Flattop(t, w * 2, w / 3, w / 2, amp)
    if kind == 6:
        return V.RippleRect(t, w * 2, amp, w / 4, 0.1, 0.05, 0.02, 0.01)
    if kind == 7:
        return V.PowerSineCosine(t, w * 3, amp, r.randrange(1, 4), r.randrange(0, 3), 1.0, 0.2)
    if kind == 8:
        return V.GaussianXPower(t, w, amp, r.randrange(1, 4))
    if kind == 9:
        n = r.randrange(2, 30)
        data = np.array([r.uniform(-1, 1) for _ in range(n)], dtype=np.float32)
        if r.random() < 0.5:
            data = (data + 1j * data[::-1]).astype(np.complex64)
        return V.Custom(t, r.choice([1e-5, 2e-5, 3.3e-5]), data)
    return V.Gaussian(t, 1e-4, amp)


def tree(r, depth=0):
    if depth > 3 or r.random() < 0.35:
        return primitive(r)
    kind = r.randrange(7)
    if kind in (0, 1):
        env = tree(r, depth + 1)
        for _ in range(r.randrange(1, 5)):
            env = env + tree(r, depth + 1)
        return env
    if kind == 2:
        return tree(r, depth + 1) >> r.choice([r.uniform(-1e-3, 1e-3), 3e-5, 1e-4])
    if kind == 3:
        return tree(r, depth + 1) * r.choice([r.uniform(-2, 2), complex(r.uniform(-1, 1), r.uniform(-1, 1))])
    if kind == 4:
        return V.mix(tree(r, depth + 1), r.uniform(-80, 80), r.uniform(-3, 3), r.random() < 0.5)
    if kind == 5:
        n = r.randrange(2, 12)
        times = [r.uniform(-2e-3, 2e-3) for _ in range(n)]
        amps = [complex(r.uniform(-1, 1), r.uniform(-1, 1)) for _ in range(n)] if r.random() < 0.5 \
            else [r.uniform(-1, 1) for _ in range(n)]
        return V.align(primitive(r), times, amps)
    # A sum nested in a sum: not flattened, because it sits under a shift.
    inner = tree(r, depth + 1) + tree(r, depth + 1)
    return tree(r, depth + 1) + (inner >> 0.0) + inner * 0.5
