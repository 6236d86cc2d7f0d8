"""What vandrel is measured against, written as a NumPy user would.

- A: each workload's formula evaluated per pulse on its own grid and added
  in place (the workload's numpy_decode calls these).
- B: the memory floor, a zero-filled output and one vectorised multiply-add
  over as many samples as the decode accumulates.
- window: the reference cut of a whole decode that windows and segments
  must equal byte for byte.
"""
import math

import numpy as np

TWO_PI = 2 * math.pi
QUANTUM = 1e-5


def grid_start(t, res):
    """(index of the grid point at or toward zero from t, sub-sample offset),
    with t counted in time quanta as the decoder counts it: whole steps in
    the step's whole quanta when it has a whole number of them, in the exact
    step otherwise."""
    q = int(round(t / QUANTUM))
    r = res / QUANTUM
    rq = int(round(r))
    sign = 1 if q >= 0 else -1
    if abs(r - rq) <= 1e-12 * rq:
        whole = abs(q) // rq * sign
        return whole, (q - whole * rq) * QUANTUM
    whole = math.trunc(q / r)
    if abs(q - round(whole * r)) > r:
        whole += sign
    return whole, (q - round(whole * r)) * QUANTUM


def erf(x):
    """Vectorised erf (Abramowitz and Stegun 7.1.26, error below 1.5e-7):
    what a NumPy user without SciPy writes."""
    a = np.abs(x)
    t = 1.0 / (1.0 + 0.3275911 * a)
    poly = t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))))
    return np.copysign(1.0 - poly * np.exp(-a * a), x)


def drive_train_a(work, start, length):
    """Baseline A of W1 (a DriveTrain): per pulse, the formula on its own
    grid, added in place."""
    res, w, coef, df = work.res, work.w, work.coef, work.df
    sigma = w / math.sqrt(8 * math.log(2))
    out = np.zeros(length, np.complex64)
    n_pulse = int(math.floor(6 * w / res + 0.5)) + 2
    k = np.arange(n_pulse)
    for d, a in zip(work.dt, work.amp):
        s = -3 * w + d                          # the pulse's start
        first = math.floor(s / res + 1e-9) if s >= 0 else math.ceil(s / res - 1e-9)
        t = (first + k) * res                   # absolute sample times
        tau = t - d
        g = np.exp(-tau ** 2 / (2 * sigma ** 2))
        env = g * (1 - 1j * coef * tau / sigma ** 2)
        # mix sits above each pulse's shift, so the carrier's phase origin is t = 0
        carrier = np.exp(1j * (-TWO_PI * df * t + work.phase))
        pos = first - round(start / res)
        out[pos:pos + n_pulse] += (a * env * carrier).astype(np.complex64)
    return out


def flux_train_a(work, start, length):
    """Baseline A of W2 (a FluxTrain): per pulse, the formula on its own
    grid, added in place."""
    res, e = work.res, work.edge
    off, rlen, ramp = work.rect
    out = np.zeros(length, np.float32)
    origin = round(start / res)
    scale = 2 * math.sqrt(math.log(2)) / e
    n_rect = work.pulse_samples(rlen)
    s_rect = np.arange(n_rect) * res
    for t0, tlen, amp in zip(work.t0, work.tlen, work.amp):
        first, x = grid_start(t0 - 3 * e, res)
        n = work.pulse_samples(tlen + 6 * e)
        s = np.arange(n) * res                  # times from the pulse's grid start
        left = 3 * e + x                        # edges of the block on that clock
        env = 0.5 * (erf((left + tlen - s) * scale) - erf((left - s) * scale))
        pos = first - origin
        out[pos:pos + n] += (amp * env).astype(np.float32)
        first, x = grid_start(t0 + off, res)
        u = s_rect - x
        pos = first - origin
        out[pos:pos + n_rect] += np.where((u >= 0) & (u < rlen), np.float32(ramp), np.float32(0))
    return out


def memory_floor(length, accumulated, dtype):
    """Baseline B: zero-fill the output and one vectorised multiply-add over
    as many samples as the decode accumulates."""
    src = np.ones(accumulated, dtype)
    mul = np.ones(accumulated, dtype)
    acc = np.zeros(accumulated, dtype)

    def run():
        out = np.zeros(length, dtype)
        np.multiply(src, mul, out=acc)
        # fold the products into the output window by window, as overlapping
        # pulses would be
        for lo in range(0, accumulated, length):
            chunk = acc[lo:lo + length]
            out[: len(chunk)] += chunk
        return out

    return run


def window(start_time, wave, res, start, end):
    """wave (whose sample 0 is at start_time) on [start, end), zero outside."""
    i0, i1 = round((start - start_time) / res), round((end - start_time) / res)
    out = np.zeros(i1 - i0, wave.dtype)
    lo, hi = max(i0, 0), min(i1, len(wave))
    if lo < hi:
        out[lo - i0:hi - i0] = wave[lo:hi]
    return out
