"""The primitive shapes other than Gaussian and Custom's array handling: the
Python surface, spans, what stays in and out of the cache keys and the
worked numbers of each shape. Each class's records, keys and copies are
tables of their own (test_shape_records.py, test_pickle.py)."""
import math
import os
import pathlib
import struct
import subprocess
import sys

import numpy as np
import pytest

from cache_dump import cache_entries
import shape_reference as ref
import vandrel
from testkit.catalogue import CONSTRUCTIBLE, ROWS, case_ids, cases, one_of_each

f32 = np.float32
llround = ref.llround

# One object of every class Python constructs, and of each sample kind.
EXAMPLES = one_of_each(CONSTRUCTIBLE)
IDS = case_ids(EXAMPLES)
SPANS = [case for case in cases(ROWS) if case[0].span]


def build(row, args):
    """The object, built with keyword arguments."""
    return row.cls(**dict(zip(row.params, args)))


def decode(env, wc, *window):
    return vandrel.decode_envelope(env, wc, *window)


def within_one_float_step(a, b):
    a = np.asarray(a, dtype=np.float32)
    b = np.asarray(b, dtype=np.float32)
    return bool(np.all(np.abs(a - b) <= np.spacing(np.maximum(np.abs(a), np.abs(b)))))


class TestPythonSurface:
    @pytest.mark.parametrize("row,label,args", EXAMPLES, ids=IDS)
    def test_keyword_and_positional_construction_agree(self, row, label, args):
        a = build(row, args)
        b = row.cls(*args)
        assert type(a) is row.cls and isinstance(a, vandrel.Envelope)
        assert vandrel.serialization(a) == vandrel.serialization(b)

    @pytest.mark.parametrize("row,label,args", EXAMPLES, ids=IDS)
    def test_every_argument_is_required(self, row, label, args):
        with pytest.raises(TypeError):
            row.cls(*args[:-1])
        with pytest.raises(TypeError):
            row.cls(*args, 1.0)

    def test_integer_parameters_refuse_floats(self):
        with pytest.raises(TypeError):
            vandrel.GaussianXPower(0.0, 1.0, 1.0, 2.0)
        vandrel.GaussianXPower(0.0, 1.0, 1.0, 2)
        vandrel.GaussianXPower(0.0, 1.0, 1.0, np.int16(2))
        with pytest.raises(TypeError):
            vandrel.PowerSineCosine(0.0, 1.0, 1.0, 1.0, 0, 1.0, 0.0)
        with pytest.raises(TypeError):
            vandrel.PowerSineCosine(0.0, 1.0, 1.0, 1, 0.0, 1.0, 0.0)
        with pytest.raises(TypeError):  # beyond int32
            vandrel.GaussianXPower(0.0, 1.0, 1.0, 2 ** 31)

    def test_fall_accepts_numbers_and_none(self):
        rising, falling = vandrel.Triangle(0.0, 1.0, 1.0, False), vandrel.Triangle(0.0, 1.0, 1.0, True)
        assert vandrel.serialization(vandrel.Triangle(0.0, 1.0, 1.0, 1)) == vandrel.serialization(falling)
        assert vandrel.serialization(vandrel.Triangle(0.0, 1.0, 1.0, np.bool_(True))) == \
            vandrel.serialization(falling)
        assert vandrel.serialization(vandrel.Triangle(0.0, 1.0, 1.0, None)) == \
            vandrel.serialization(rising)

    def test_amplitudes_are_rounded_to_single_precision(self):
        env = vandrel.Rect(0.0, 0.001, 0.1)
        _, w = decode(env, vandrel.WaveCache(1e-4))
        assert w[0] == f32(0.1)
        assert vandrel.serialization(env)[-4:] == struct.pack("<f", 0.1)


class TestSpans:
    @pytest.mark.parametrize("row,label,args", SPANS, ids=case_ids(SPANS))
    def test_start_end_kind_and_repr(self, row, label, args):
        env = row.make(args)
        assert (env.start(), env.end(), env.is_complex()) == row.span(*args)
        if row.group == "shape":
            assert repr(env) == row.name

    def test_negative_length_reverses_the_span_and_cannot_be_sampled(self):
        env = vandrel.Rect(1.0, -0.5, 1.0)
        assert env.start() == 1.0 and env.end() == 0.5
        with pytest.raises((ValueError, RuntimeError)):
            decode(env, vandrel.WaveCache(0.1))


class TestRecords:
    @pytest.mark.parametrize("row,label,args", EXAMPLES, ids=IDS)
    def test_setstate_refuses_another_class(self, row, label, args):
        cls = row.cls
        env = build(row, args)
        other = vandrel.Rect(0.0, 1.0, 1.0) if cls is not vandrel.Rect else vandrel.Gaussian(0, 1, 1)
        blank = cls.__new__(cls)
        with pytest.raises(RuntimeError) as e:
            blank.__setstate__(vandrel.serialization(other))
        assert str(e.value) == "Pickle deserialization failed: expected " + cls.__name__
        blank.__setstate__(vandrel.serialization(env))
        assert vandrel.serialization(blank) == vandrel.serialization(env)


class TestFeatures:
    """The cache dump shows each shape's name and quantised features."""

    def entries(self, env, res=1e-5):
        wc = vandrel.WaveCache(res)
        decode(env, wc)
        return cache_entries(wc)

    def test_drag_phase_position_and_amplitude_stay_out_of_the_key(self):
        for cls in (vandrel.GaussianDRAG, vandrel.CosineDRAG):
            wc = vandrel.WaveCache(1e-4)
            for t0, amp, phase in [(0.001, 1.0, 0.0), (0.0013, 0.5, 1.0), (0.0021, 2.0, -3.0)]:
                decode(cls(t0, 0.0002, amp, 0.1, 0.1, phase), wc)
            decode(cls(0.001, 0.0002, 1.0, 0.1, 0.1 + 1e-6, 0.0), wc)
            assert [len(v) for v in cache_entries(wc).values()] == [1]
            decode(cls(0.001, 0.0002, 1.0, 0.1, 0.1 + 1e-4, 0.0), wc)
            assert [len(v) for v in cache_entries(wc).values()] == [2]

    def test_triangle_direction_is_part_of_the_key(self):
        wc = vandrel.WaveCache(1e-4)
        _, rising = decode(vandrel.Triangle(0.0, 0.001, 1.0, False), wc)
        _, falling = decode(vandrel.Triangle(0.0, 0.001, 1.0, True), wc)
        assert cache_entries(wc) == {("real", "Triangle", 0): [(100, 0), (100, 1)]} or \
            cache_entries(wc) == {("real", "Triangle", 0): [(100, 1), (100, 0)]}
        assert rising[1] == 0.1 and falling[1] == 0.9

    def test_power_sine_cosine_phase_is_part_of_the_key(self):
        wc = vandrel.WaveCache(1e-4)
        decode(vandrel.PowerSineCosine(0.0, 0.001, 1.0, 1, 0, 1.0, 0.5), wc)
        decode(vandrel.PowerSineCosine(0.0, 0.001, 1.0, 1, 0, 1.0, 0.5 + 2e-8), wc)
        decode(vandrel.PowerSineCosine(0.0, 0.001, 1.0, 1, 0, 1.0, 0.5 + 2e-9), wc)
        assert len(cache_entries(wc)[("real", "PowerSineCosine", 0)]) == 2

    def test_flattop_swapped_widths_mirror_and_use_two_entries(self):
        wc = vandrel.WaveCache(1e-5)
        a = vandrel.Flattop(0.0003, 0.0004, 0.00002, 0.00008, 1.0)
        b = vandrel.Flattop(0.0003 - 0.00018, 0.0004, 0.00008, 0.00002, 1.0)
        _, wa = decode(a, wc)
        _, wb = decode(b, wc)
        assert len(cache_entries(wc)[("real", "Flattop", 0)]) == 2
        assert len(wa) == len(wb)
        # Mirrored about the block's centre, within rounding of the sample times.
        assert np.allclose(wa[:-1], wb[:-1][::-1], atol=2e-6)


class TestTriangleAndRect:
    RES = 1e-5

    def test_worked_triangles(self):
        wc = vandrel.WaveCache(self.RES)
        t, rising = decode(vandrel.Triangle(0.0, 4 * self.RES, 1.0, False), wc)
        assert t == 0.0
        assert rising.tolist() == [0.0, 0.25, 0.5, 0.75, 0.0, 0.0]
        _, falling = decode(vandrel.Triangle(0.0, 4 * self.RES, 1.0, True), wc)
        assert falling.tolist() == [1.0, 0.75, 0.5, 0.25, 0.0, 0.0]
        assert not np.signbit(falling[4]) and np.signbit(falling[5])

    def test_worked_rect(self):
        _, w = decode(vandrel.Rect(0.0, 10 * self.RES, 1.0), vandrel.WaveCache(self.RES))
        assert w.tolist() == [1.0] * 10 + [0.0, 0.0]

    def test_rect_off_the_grid_starts_one_sample_late(self):
        wc = vandrel.WaveCache(1e-4)
        t, w = decode(vandrel.Rect(0.00003, 0.001, 1.0), wc)
        assert t == 0.0
        assert w.tolist() == [0.0] + [1.0] * 10 + [0.0]

    def test_placeholder_rect_is_two_zeros(self):
        _, w = decode(vandrel.Rect(0.37, 0.0, 0.0), vandrel.WaveCache(1e-3))
        assert w.tolist() == [0.0, 0.0]

    def test_zero_length(self):
        _, tri = decode(vandrel.Triangle(0.0, 0.0, 1.0, False), vandrel.WaveCache(1e-3))
        assert len(tri) == 2 and np.isnan(tri).all()
        _, rect = decode(vandrel.Rect(0.0, 0.0, 1.0), vandrel.WaveCache(1e-3))
        assert rect.tolist() == [0.0, 0.0]

    def test_nan_parameters_are_stored_and_sampled(self):
        env = vandrel.Triangle(0.0, float("nan"), 1.0, False)
        assert math.isnan(env.end())
        assert vandrel.deserialization(vandrel.serialization(env)).start() == 0.0
        with pytest.raises((ValueError, RuntimeError)):
            decode(env, vandrel.WaveCache(1e-3))  # no sample count for a NaN span
        _, w = decode(vandrel.Rect(0.0, 0.001, float("nan")), vandrel.WaveCache(1e-4))
        assert np.isnan(w[:10]).all()


class TestFlattopAndRippleRect:
    def test_long_flattop_is_half_at_the_edges(self):
        res, t0, tlen = 1e-5, 0.0005, 0.002
        env = vandrel.Flattop(t0, tlen, 0.00002, 0.00003, 0.8)
        t, w = decode(env, vandrel.WaveCache(res))
        at = lambda time: w[round((time - t) / res)]
        assert at(t0) == f32(0.5) * f32(0.8)
        assert at(t0 + tlen) == f32(0.5) * f32(0.8)
        assert at(t0 + tlen / 2) == f32(0.8)
        assert w[0] < 1e-9 and w[-2] < 1e-9

    def test_flattop_sharp_left_edge(self):
        res = 1e-5
        env = vandrel.Flattop(0.0005, 0.0005, 0.0, 0.00002, 1.0)
        t, w = decode(env, vandrel.WaveCache(res))
        assert t == 0.0005
        assert math.isnan(w[0])  # exactly on t0: 0 times an infinite scale
        assert w[1] == 1.0

    def test_ripple_rect_without_smoothing_is_finite(self):
        res, t0, tlen = 1e-5, 0.001, 0.0004
        env = vandrel.RippleRect(t0, tlen, 1.0, 0.0, 0.1, 0.0, 0.0, 0.0)
        t, w = decode(env, vandrel.WaveCache(res))
        assert np.isfinite(w).all()
        at = lambda time: w[round((time - t) / res)]
        # The half-period sine ripple is -1 at the left edge, 0 at the centre
        # and 1 at the right edge; the edge samples are halved.
        assert at(t0) == pytest.approx((1 - 0.1) / 2, abs=1e-6)
        assert at(t0 + tlen / 2) == pytest.approx(1.0, abs=1e-6)
        assert at(t0 + tlen) == pytest.approx((1 + 0.1) / 2, abs=1e-6)
        assert at(t0 - res) == 0.0 and at(t0 + tlen + res) == 0.0

    def test_ripple_rect_plain_block(self):
        res, t0, tlen, w_ = 1e-5, 0.001, 0.002, 0.00003
        env = vandrel.RippleRect(t0, tlen, 1.0, w_, 0.0, 0.0, 0.0, 0.0)
        t, w = decode(env, vandrel.WaveCache(res))
        at = lambda time: w[round((time - t) / res)]
        assert at(t0 + tlen / 2) == 1.0
        assert at(t0) == pytest.approx(0.5, abs=1e-6)
        # Equal to a Flattop with the same kernel on both sides, within rounding.
        _, flat = decode(vandrel.Flattop(t0, tlen, w_, w_, 1.0), vandrel.WaveCache(res))
        assert np.allclose(w, flat, atol=1e-6)

    def test_ripple_rect_cosine_ripple(self):
        res, t0, tlen = 1e-5, 0.001, 0.004
        env = vandrel.RippleRect(t0, tlen, 1.0, 0.00002, 0.0, 0.2, 0.0, 0.0)
        t, w = decode(env, vandrel.WaveCache(res))
        at = lambda time: w[round((time - t) / res)]
        assert at(t0 + tlen / 2) == pytest.approx(1.0, abs=1e-4)
        assert at(t0) == pytest.approx(0.4, abs=1e-3)
        assert at(t0 + tlen) == pytest.approx(0.4, abs=1e-3)

    @pytest.mark.parametrize("ripples", [(0.1, -0.2, 0.05, 0.15), (0.3, 0.0, -0.1, 0.0)])
    def test_ripple_rect_is_the_convolution_of_the_rippled_block(self, ripples):
        res, t0, tlen, w_ = 1e-5, 0.0003, 0.0006, 0.00008
        env = vandrel.RippleRect(t0, tlen, 1.0, w_, *ripples)
        t, got = decode(env, vandrel.WaveCache(res))
        r0, r1, r2, r3 = ripples
        fine = 1e-8
        u = np.arange(0.0, tlen + fine / 2, fine)  # the block, finely sampled
        v = u - tlen / 2
        profile = ((1 - r1 - r3) + r0 * np.sin(np.pi * v / tlen) + r1 * np.cos(np.pi * v / tlen)
                   + r2 * np.sin(2 * np.pi * v / tlen) + r3 * np.cos(2 * np.pi * v / tlen))
        b = (w_ + 1e-10) * 0.5 / math.sqrt(math.log(2.0))
        times = t + res * np.arange(len(got))
        expected = []
        for s in times:
            kernel = np.exp(-((s - (t0 + u)) / b) ** 2) / (b * math.sqrt(math.pi))
            expected.append(np.trapezoid(profile * kernel, dx=fine))
        assert np.allclose(got, expected, atol=2e-5)


class TestPowerShapes:
    def test_half_sine(self):
        res, t0, tlen = 1e-5, 0.0002, 0.0002
        t, w = decode(vandrel.PowerSineCosine(t0, tlen, 1.0, 1, 0, 1.0, 0.0), vandrel.WaveCache(res))
        assert t == t0 and len(w) == 22
        assert w[0] == 0.0
        assert w[10] == 1.0
        assert abs(w[20]) < 1e-7
        assert w[21] < 0

    def test_sine_squared(self):
        res, tlen = 1e-5, 0.0002
        _, w = decode(vandrel.PowerSineCosine(0.0, tlen, 1.0, 2, 0, 1.0, 0.0), vandrel.WaveCache(res))
        u = np.arange(len(w)) * res
        assert np.allclose(w, np.sin(np.pi * u / tlen) ** 2, atol=1e-7)

    def test_zero_powers_are_one_everywhere(self):
        _, w = decode(vandrel.PowerSineCosine(0.00003, 0.001, 1.0, 0, 0, 3.0, 0.2),
                      vandrel.WaveCache(1e-4))
        assert w.tolist() == [1.0] * len(w)

    def test_gaussian_x_power_zero_is_gaussian(self):
        for t0 in (0.001, 0.00123):
            wc = vandrel.WaveCache(1e-4)
            t1, a = decode(vandrel.GaussianXPower(t0, 0.0002, 0.7, 0), wc)
            t2, b = decode(vandrel.Gaussian(t0, 0.0002, 0.7), wc)
            assert t1 == t2 and within_one_float_step(a, b)

    def test_gaussian_x_power_one_is_odd(self):
        res = 1e-5
        t, w = decode(vandrel.GaussianXPower(0.001, 0.0001, 1.0, 1), vandrel.WaveCache(res))
        centre = round((0.001 - t) / res)
        assert w[centre] == 0.0
        assert np.allclose(w[centre - 25:centre], -w[centre + 25:centre:-1], rtol=1e-6, atol=0)
        sigma = 0.0001 / math.sqrt(8 * math.log(2))
        # The extreme lies at tau = sigma, between grid samples here.
        assert 0.99 * sigma * math.exp(-0.5) < w.max() <= sigma * math.exp(-0.5)

    def test_gaussian_x_power_negative_power_is_infinite_at_the_centre(self):
        res = 1e-5
        t, w = decode(vandrel.GaussianXPower(0.001, 0.0001, 1.0, -1), vandrel.WaveCache(res))
        assert np.isinf(w[round((0.001 - t) / res)])


class TestDrag:
    @pytest.mark.parametrize("t0", [0.001, 0.00123, -0.00077])
    def test_gaussian_drag_without_coef_and_df_is_gaussian(self, t0):
        wc = vandrel.WaveCache(1e-4)
        t1, d = decode(vandrel.GaussianDRAG(t0, 0.0002, 0.7, 0.0, 0.0, 0.0), wc)
        t2, g = decode(vandrel.Gaussian(t0, 0.0002, 0.7), wc)
        assert d.dtype == np.complex64 and t1 == t2
        assert within_one_float_step(d.real, g)
        assert (d.imag == 0).all()

    @pytest.mark.parametrize("cls", [vandrel.GaussianDRAG, vandrel.CosineDRAG])
    def test_quarter_phase_gives_i_times_the_shape(self, cls):
        wc = vandrel.WaveCache(1e-5)
        _, rotated = decode(cls(0.001, 0.0002, 1.0, 0.0, 0.0, math.pi / 2), wc)
        _, plain = decode(cls(0.001, 0.0002, 1.0, 0.0, 0.0, 0.0), wc)
        assert within_one_float_step(rotated.imag, plain.real)
        assert np.abs(rotated.real).max() < 1e-7

    def test_cosine_drag_is_zero_on_the_window_edges(self):
        res = 1e-5
        t, w = decode(vandrel.CosineDRAG(0.001, 0.0002, 1.0, 0.5e-4, 500.0, 0.3),
                      vandrel.WaveCache(res))
        assert t == 90 * res
        assert w[0] == 0 and w[20] == 0 and w[21] == 0
        assert abs(w[10]) == pytest.approx(1.0, abs=1e-6)

    @pytest.mark.parametrize("cls,w", [(vandrel.GaussianDRAG, 0.0002), (vandrel.CosineDRAG, 0.0008)])
    @pytest.mark.parametrize("steps", [1, 7, -13])
    def test_carrier_stays_fixed_in_time(self, cls, w, steps):
        res, df = 1e-5, 1234.0
        env = cls(0.001, w, 0.8, 0.4e-4, df, 0.3)
        wc = vandrel.WaveCache(res)
        t1, a = decode(env, wc)
        dt = steps * res
        t2, b = decode(env >> dt, wc)
        assert t2 == pytest.approx(t1 + dt, abs=1e-12)
        expected = a * np.exp(-2j * np.pi * df * dt)
        assert np.allclose(b, expected, atol=2e-6)

    def test_phase_coherent_pulses_share_one_entry(self):
        wc = vandrel.WaveCache(1e-5)
        env = vandrel.GaussianDRAG(0.001, 0.0001, 1.0, 0.0, 2000.0, 0.5)
        t, w = decode(env + (env >> 0.0003), wc)
        assert len(cache_entries(wc)[("complex", "GaussianDRAG", 0)]) == 1
        # The sum equals the carrier times the two envelopes at absolute times.
        times = t + 1e-5 * np.arange(len(w))
        sigma = 0.0001 / math.sqrt(8 * math.log(2))
        shape = (np.exp(-(times - 0.001) ** 2 / (2 * sigma ** 2))
                 + np.exp(-(times - 0.0013) ** 2 / (2 * sigma ** 2)))
        assert np.allclose(w, shape * np.exp(1j * (0.5 - 2 * np.pi * 2000.0 * times)), atol=1e-5)

    def test_drag_derivative_term(self):
        res, w_, coef = 1e-5, 0.0002, 1e-5
        t, w = decode(vandrel.GaussianDRAG(0.001, w_, 1.0, coef, 0.0, 0.0), vandrel.WaveCache(res))
        times = t + res * np.arange(len(w))
        sigma = w_ / math.sqrt(8 * math.log(2))
        g = np.exp(-(times - 0.001) ** 2 / (2 * sigma ** 2))
        assert np.allclose(w.imag, coef * -(times - 0.001) / sigma ** 2 * g, atol=1e-6)

    def test_drag_in_a_sum_with_real_shapes(self):
        wc = vandrel.WaveCache(1e-5)
        g = vandrel.Gaussian(0.001, 0.0001, 0.5)
        d = vandrel.GaussianDRAG(0.002, 0.0001, 1.0, 0.3, 0.01, 0.0)
        t, w = decode(g + (d >> 0.0005), wc)
        assert w.dtype == np.complex64
        keys = {(k, n) for (k, n, _) in cache_entries(wc)}
        assert keys == {("complex", "Gaussian"), ("complex", "GaussianDRAG")}


@pytest.mark.parametrize("row,label,args", EXAMPLES, ids=IDS)
def test_every_shape_decodes_in_both_kinds(row, label, args):
    env = build(row, args)
    wc = vandrel.WaveCache(1e-5)
    t, w = decode(env, wc)
    assert w.dtype == (np.complex64 if env.is_complex() else np.float32)
    assert len(w) >= 2 and np.isfinite(w).all() and np.abs(w).max() > 0
    t2, c = decode(env * 1j, wc)
    assert c.dtype == np.complex64 and t2 == t
    assert np.allclose(c, 1j * w, rtol=1e-6, atol=1e-12)
    kinds = {k for (k, _, _) in cache_entries(wc)}
    assert kinds == ({"complex"} if env.is_complex() else {"real", "complex"})


def test_shapes_example_writes_a_plot(tmp_path):
    pytest.importorskip("matplotlib")
    script = pathlib.Path(__file__).resolve().parents[2] / "examples" / "shapes.py"
    out = tmp_path / "shapes.png"
    env = dict(os.environ, MPLBACKEND="Agg", PYTHONPATH=os.pathsep.join(sys.path))
    done = subprocess.run([sys.executable, str(script), "--out", str(out)], env=env,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert out.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    assert done.stdout.count(" samples (") == 12
