"""The trains the benchmarks build and decode.

- W1 (DriveTrain) and W2 (FluxTrain): the two workloads timed in the three
  regimes, each with its NumPy baseline A.
- S (SegmentTrain): a train with gaps between pulses, cut into blocks on
  the grid for split and segmented rendering, and windowed.
- DriveWindow: W1's train with long gaps, windowed in its middle.
"""
import math

import numpy as np

import vandrel

import baselines
from baselines import TWO_PI


class DriveTrain:
    """W1: GaussianDRAG pulses with complex amplitudes, aligned and mixed."""

    name = "W1"
    dtype = np.complex64
    build_label = "align + mix"

    def __init__(self, n, res=5e-4, w=0.02, coef=0.5, spacing=0.05, df=0.1, phase=0.3, seed=1):
        rng = np.random.default_rng(seed)
        self.n, self.res, self.w, self.coef, self.df, self.phase = n, res, w, coef, df, phase
        # sub-sample jitter in whole time quanta, so every offset is exact
        self.dt = spacing * np.arange(n) + rng.integers(0, 50, n) * 1e-5
        self.amp = (rng.uniform(0.5, 1.0, n) * np.exp(1j * rng.uniform(0, TWO_PI, n))).astype(np.complex64)
        self.pulse = vandrel.GaussianDRAG(0.0, w, 1.0, coef, 0.0, 0.0)

    def title(self, samples):
        return f"W1 drive train, {self.n} GaussianDRAG, {samples} samples"

    def pulses(self):
        return self.n

    def build(self):
        return vandrel.mix(vandrel.align(self.pulse, self.dt, self.amp), self.df, self.phase, False)

    def build_loop(self):
        """The same train through Python operators, pulse by pulse, then mixed."""
        pulse = self.pulse
        train = 0
        for d, a in zip(self.dt.tolist(), self.amp.tolist()):
            train += (pulse >> d) * a
        return vandrel.mix(train, self.df, self.phase, False)

    def numpy_decode(self, start, length):
        """Baseline A: per pulse, the formula on its own grid, added in place."""
        return baselines.drive_train_a(self, start, length)

    def accumulated_samples(self):
        return self.n * (int(math.floor(6 * self.w / self.res + 0.5)) + 2)


class FluxTrain:
    """W2: Flattop pulses of four lengths plus Rects, REAL, added one by one."""

    name = "W2"
    dtype = np.float32
    build_label = "loop of +="
    lengths = (0.04, 0.06, 0.08, 0.1)
    edge = 0.005          # w_left = w_right of every Flattop
    rect = (0.15, 0.05, -0.3)   # offset from the Flattop's t0, length, amplitude

    def __init__(self, n, res=5e-4, seed=2):
        rng = np.random.default_rng(seed)
        self.n, self.res = n, res
        self.t0 = [0.3 * i + int(rng.integers(0, 50)) * 1e-5 for i in range(n)]
        self.tlen = [self.lengths[i % 4] for i in range(n)]
        self.amp = [float(rng.uniform(0.2, 1)) for _ in range(n)]

    def title(self, samples):
        return f"W2 flux train, {self.n} Flattop + {self.n} Rect, {samples} samples"

    def pulses(self):
        return 2 * self.n

    def build(self):
        e = self.edge
        off, rlen, ramp = self.rect
        train = 0
        for t0, tlen, amp in zip(self.t0, self.tlen, self.amp):
            train += vandrel.Flattop(t0, tlen, e, e, amp)
            train += vandrel.Rect(t0 + off, rlen, ramp)
        return train

    def pulse_samples(self, duration):
        """Samples of a pulse of this duration on the train's grid."""
        return int(math.floor(duration / self.res + 0.5)) + 2

    def numpy_decode(self, start, length):
        """Baseline A: per pulse, the formula on its own grid, added in place."""
        return baselines.flux_train_a(self, start, length)

    def accumulated_samples(self):
        return sum(self.pulse_samples(tlen + 6 * self.edge) + self.pulse_samples(self.rect[1])
                   for tlen in self.tlen)


WORKLOADS = {"W1": DriveTrain, "W2": FluxTrain}


class SegmentTrain:
    """S: GaussianDRAG pulses with gaps between them, aligned and mixed as in
    W1, and blocks that tile the train on the grid with their edges between
    pulses: the train renders in segments that are byte for byte its whole
    decode."""

    def __init__(self, n, res=5e-4, w=0.005, spacing=0.04, seed=3):
        rng = np.random.default_rng(seed)
        self.n, self.res, self.spacing = n, res, spacing
        # a pulse spans 6w = 0.03 of every 0.04; sub-sample jitter in whole
        # time quanta, below 0.0005
        dt = spacing * np.arange(n) + spacing / 2 + rng.integers(0, 50, n) * 1e-5
        amp = (rng.uniform(0.5, 1.0, n) * np.exp(1j * rng.uniform(0, TWO_PI, n))).astype(np.complex64)
        pulse = vandrel.GaussianDRAG(0.0, w, 1.0, 0.5, 0.0, 0.0)
        self.env = vandrel.mix(vandrel.align(pulse, dt, amp), 0.1, 0.3, False)

    def blocks(self, count):
        """Starts and ends of count blocks of n / count pulses: each edge lies
        on the grid, 0.005 - jitter (at least 9 samples) after the pulse before."""
        edges = np.round(np.round(np.arange(count + 1) * self.n / count) * self.spacing / self.res) * self.res
        return edges[:-1].copy(), edges[1:].copy()

    def split(self, starts, ends):
        return vandrel.split(self.env, starts, ends)

    def whole(self, starts, ends):
        return vandrel.decode_envelope(self.env, vandrel.WaveCache(self.res))

    @property
    def mid(self):
        """A grid time in the middle of the train."""
        return round(self.spacing * self.n / 2 / self.res) * self.res

    def window(self, starts, ends, wc=None):
        """A 1,000-sample window from the middle of the train."""
        t = self.mid
        return vandrel.decode_envelope(self.env, wc or vandrel.WaveCache(self.res), t, t + 1000 * self.res)

    def segments(self, starts, ends):
        """split, then each block decoded in its window and dropped, as a
        stream or an AWG upload would consume it."""
        wc = vandrel.WaveCache(self.res)
        samples = 0
        for block, start, end in zip(self.split(starts, ends), starts, ends):
            samples += len(vandrel.decode_envelope(block, wc, start, end)[1])
        return samples


class DriveWindow:
    """W1's train with pulses 0.13 apart (about 260 samples per pulse) and a
    1,000-sample window in its middle."""

    def __init__(self, n):
        work = DriveTrain(n, spacing=0.13)
        self.res = work.res
        self.env = work.build()
        self.mid = round((self.env.start() + self.env.end()) / 2 / self.res) * self.res

    def blocks(self, count):
        return None, None

    def whole(self, starts, ends):
        return vandrel.decode_envelope(self.env, vandrel.WaveCache(self.res))

    def window(self, starts, ends, wc=None):
        return vandrel.decode_envelope(self.env, wc or vandrel.WaveCache(self.res),
                                       self.mid, self.mid + 1000 * self.res)


TRAINS = {"S": SegmentTrain, "W1": DriveWindow}

