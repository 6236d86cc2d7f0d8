"""Sums, products, shifts, carriers and the operator algebra."""
import copy
import math

import numpy as np
import pytest

import vandrel
from cache_dump import cache_entries
from vandrel import decode_envelope as decode


@pytest.fixture
def prims():
    """Four distinct primitives on a 1e-4 grid."""
    return [vandrel.Gaussian(0.001 * (i + 1), 0.0001, 1.0 + i) for i in range(4)]


def factor_of(prod):
    """The factor of a product, read back through decoding a unit Gaussian child."""
    wc = vandrel.WaveCache(1.0)
    return decode(prod, wc)[1][3]


class TestSums:
    def test_flat_and_ordered(self, prims):
        a, b, c, d = prims
        assert type(a + b) is vandrel.EnvSum
        assert repr(a + b) == "EnvSum(Gaussian, Gaussian)"
        for s in ((a + b) + (c + d), a + (b + (c + d)), sum([a, b, c, d])):
            assert repr(s) == "EnvSum(" + ", ".join(["Gaussian"] * 4) + ")"
        # order of children is the order of accumulation: compare with a numpy sum
        wc = vandrel.WaveCache(1e-4)
        t, w = decode(a + b + c + d, wc)
        ref = np.zeros(len(w), np.float32)
        for p in (a, b, c, d):
            tp, wp = decode(p, wc)
            k = round((tp - t) / 1e-4)
            ref[k:k + len(wp)] += wp
        assert np.array_equal(w, ref)
        assert t == a.start() - 0.0  # the earliest child's grid start
        assert len(w) == round((d.end() - a.start()) / 1e-4) + 2

    def test_adding_zero_returns_the_object(self, prims):
        a, b = prims[:2]
        s = a + b
        for z in (0, 0.0, -0.0):
            assert a + z is a and z + a is a and s + z is s
        for z in (1, 1e-300, float("nan")):
            with pytest.raises(ValueError, match="^Cannot add a non-zero constant to an envelope$"):
                a + z

    def test_iadd_semantics(self, prims):
        a, b, c, d = prims
        s = a + b
        u, t, w = s, s * 2.0, s + d
        s += c
        assert s is u and repr(u) == "EnvSum(Gaussian, Gaussian, Gaussian)"
        assert repr(t) == "EnvSum(EnvProd(Gaussian), EnvProd(Gaussian))"
        assert repr(w) == "EnvSum(Gaussian, Gaussian, Gaussian)"
        s += s
        assert repr(s).count("Gaussian") == 6
        p = a
        p += b
        assert type(p) is vandrel.EnvSum and type(a) is vandrel.Gaussian
        with pytest.raises(TypeError):
            s += 1.0

    def test_same_child_twice_doubles(self, prims):
        g = prims[0]
        wc = vandrel.WaveCache(1e-4)
        assert np.array_equal(decode(g + g, wc)[1], 2 * decode(g, wc)[1])

    def test_disjoint_children_leave_zero_gap(self):
        g1, g2 = vandrel.Gaussian(0.0, 0.0001, 1.0), vandrel.Gaussian(0.01, 0.0001, 1.0)
        t, w = decode(g1 + g2, vandrel.WaveCache(1e-4))
        assert t == g1.start() and np.all(w[10:95] == 0)

    def test_complex_if_any_child_is(self, prims):
        a, b = prims[:2]
        s = a + b * 1j
        assert s.is_complex() and decode(s, vandrel.WaveCache(1e-4))[1].dtype == np.complex64

    def test_distributes_products_and_shifts(self, prims):
        a, b = prims[:2]
        assert repr((a + b) >> 5.0) == "EnvSum(EnvShift(Gaussian), EnvShift(Gaussian))"
        assert ((a + b) >> 5.0).start() == a.start() + 5.0
        assert repr((a + b) * 2.0) == "EnvSum(EnvProd(Gaussian), EnvProd(Gaussian))"


class TestProductsAndShifts:
    @pytest.fixture
    def g(self):
        return vandrel.Gaussian(0.0, 1.0, 1.0)  # sample 3 is exactly 1 on a unit grid

    @pytest.mark.parametrize("build, cls, factor", [
        (lambda g: g * 2.0 * 3.0, vandrel.RealEnvProd, 6.0),
        (lambda g: 2 * g, vandrel.RealEnvProd, 2.0),
        (lambda g: g * 2.0 * 0.5, vandrel.RealEnvProd, 1.0),
        (lambda g: g * 2.0 * 1j, vandrel.COMPLEXEnvProd, 2j),
        (lambda g: g * 1j * 2.0, vandrel.COMPLEXEnvProd, 2j),
        (lambda g: g * 1j * 1j, vandrel.COMPLEXEnvProd, -1),
        (lambda g: g * 2j * 2.0, vandrel.COMPLEXEnvProd, 4j),
        (lambda g: 1j * g, vandrel.COMPLEXEnvProd, 1j),
        (lambda g: g * complex(2, 0), vandrel.COMPLEXEnvProd, 2),
        (lambda g: g * 0.0, vandrel.RealEnvProd, 0.0),
        (lambda g: g * 0.1, vandrel.RealEnvProd, np.float32(0.1)),
    ])
    def test_factors_fold(self, g, build, cls, factor):
        p = build(g)
        assert type(p) is cls and repr(p) == "EnvProd(Gaussian)"
        assert factor_of(p) == factor

    def test_shifts_fold_and_sink_below_products(self, g):
        s = g >> 1.0 >> 2.0
        assert type(s) is vandrel.EnvShift and repr(s) == "EnvShift(Gaussian)"
        assert s.start() == g.start() + 3.0
        zero = g >> 0.0
        assert zero is not g and type(zero) is vandrel.EnvShift
        wc = vandrel.WaveCache(1.0)
        assert np.array_equal(decode(zero, wc)[1], decode(g, wc)[1])
        p = (g * 2.0) >> 1.0
        assert type(p) is vandrel.RealEnvProd and repr(p) == "EnvProd(EnvShift(Gaussian))"
        assert repr((g >> 1.0) * 2.0) == "EnvProd(EnvShift(Gaussian))"
        assert decode(p, wc)[0] == -2.0

    def test_half_step_shift_uses_sub_sample_offset(self):
        g = vandrel.Gaussian(0.005, 0.001, 1.0)
        wc = vandrel.WaveCache(1e-4)
        t0, w0 = decode(g, wc)
        t1, w1 = decode(g >> 0.00005, wc)
        assert t1 == t0 and not np.array_equal(w0, w1)
        assert "    5:\n" in repr(wc)

    def test_real_product_of_complex_child(self):
        g = vandrel.Gaussian(0.0, 1.0, 1.0)
        p = (g * 1j) * 2.0
        q = vandrel.Gaussian(0.0, 1.0, 1.0) * 1j
        r = q * 1.0
        assert type(r) is vandrel.COMPLEXEnvProd and r.is_complex()
        assert factor_of(p) == 2j

    def test_operator_type_errors(self, g):
        for bad in (lambda: g + "x", lambda: g * g, lambda: g >> g, lambda: "x" + g, lambda: g * "2"):
            with pytest.raises(TypeError):
                bad()


class TestCopy:
    def test_shared_primitives_stay_shared(self):
        g = vandrel.Gaussian(0.0, 1.0, 1.0)
        c = (g + g).copy()
        assert type(c) is vandrel.EnvSum and repr(c) == "EnvSum(Gaussian, Gaussian)"
        wc = vandrel.WaveCache(0.5)
        assert np.array_equal(decode(c, wc)[1], decode(g + g, wc)[1])
        s = (g * 2.0) + (g * 3.0)
        c = copy.copy(s)
        assert c is not s and np.array_equal(decode(c, wc)[1], decode(s, wc)[1])

    def test_copy_keeps_product_kind(self):
        g = vandrel.Gaussian(0.0, 1.0, 1.0) * 1j
        p = g * 2.0
        assert type(p.copy()) is vandrel.COMPLEXEnvProd
        r = (vandrel.Gaussian(0.0, 1.0, 1.0) >> 1.0) * 2.0
        assert type(r.copy()) is vandrel.RealEnvProd and repr(r.copy()) == repr(r)


class TestEmptySum:
    @pytest.fixture
    def empty(self):
        return vandrel.align(vandrel.Gaussian(0.0, 1.0, 1.0), np.array([], np.float64))

    def test_defined_behaviour(self, empty):
        assert repr(empty) == "EnvSum()" and not empty.is_complex()
        for other in (empty * 2.0, empty * 1j, empty >> 1.0, empty.copy()):
            assert type(other) is vandrel.EnvSum and repr(other) == "EnvSum()"
        for call in (empty.start, empty.end, lambda: decode(empty, vandrel.WaveCache(1.0))):
            with pytest.raises(RuntimeError, match="EnvSum has no children"):
                call()


class TestCarriers:
    def carrier(self, t, df, phase):
        th = -2 * math.pi * df * t + phase
        return np.cos(th) + 1j * np.sin(th)

    def test_env_mix_basics(self):
        g = vandrel.Gaussian(0.001, 0.0001, 1.0)
        m = vandrel.mix(g, 0.0, 0.0, True)
        assert type(m) is vandrel.EnvMix and repr(m) == "EnvMix(Gaussian)" and m.is_complex()
        assert (m.start(), m.end()) == (g.start(), g.end())
        wc = vandrel.WaveCache(1e-4)
        t, w = decode(m, wc)
        assert np.array_equal(w, decode(g * (1 + 0j), wc)[1])
        assert type(m * 2.0) is vandrel.RealEnvProd and (m * 2.0).is_complex()
        assert type(m >> 1.0) is vandrel.EnvShift

    @pytest.mark.parametrize("dynamical", [True, False])
    def test_carrier_values(self, dynamical):
        g = vandrel.Gaussian(0.002, 0.0002, 1.0)
        df, phase, dt = 130.0, 0.4, 0.0013
        wc = vandrel.WaveCache(1e-4)
        m = vandrel.mix(g, df, phase, dynamical) >> dt
        t, w = decode(m, wc)
        _, base = decode(g >> dt, wc)
        times = t + np.arange(len(w)) * 1e-4
        origin = 0.0 if dynamical else dt
        ref = base * self.carrier(times - origin, df, phase)
        assert np.allclose(w, ref, atol=2e-6)

    def test_mixexp_cache_shared_between_positions_and_phases(self):
        wc = vandrel.WaveCache(1e-4)
        g = vandrel.Gaussian(0.002, 0.0002, 1.0)
        decode(vandrel.mix(g, 10.0, 0.1, True) + vandrel.mix(g >> 0.01, 10.0, 0.7, False), wc)
        entries = cache_entries(wc)
        assert [k for k in entries if k[1] == "MixExp"] == [("complex", "MixExp", 0)]
        assert len(entries[("complex", "MixExp", 0)]) == 1

    def test_shifted_mix_with_unequal_counts_decodes(self):
        # The carrier spans the shifted span, whose duration rounds to one
        # sample fewer than the Gaussian's own; the carrier must follow the child.
        g = vandrel.Gaussian(0.6516, 0.00025 / 6, 1.0) >> 0.7887
        wc = vandrel.WaveCache(1e-4)
        t, w = decode(vandrel.mix(g, 100.0, 0.2, True), wc)
        _, base = decode(g, wc)
        assert len(w) == len(base) == 5
        times = t + np.arange(len(w)) * 1e-4
        assert np.allclose(w, base * self.carrier(times, 100.0, 0.2), atol=2e-6)

    def test_copy_of_mix_makes_new_carrier(self):
        g = vandrel.Gaussian(0.002, 0.0002, 1.0)
        m = vandrel.mix(g * 2.0 + g, 50.0, 0.3, False) >> 0.001
        c = m.copy()
        wc = vandrel.WaveCache(1e-4)
        assert repr(c) == repr(m)
        assert np.array_equal(decode(c, wc)[1], decode(m, wc)[1])


@pytest.mark.parametrize("z", [np.complex64(2j), np.complex128(2j), np.array(2j, np.complex64)])
def test_numpy_complex_factors_stay_complex(z):
    g = vandrel.Gaussian(0.0, 1.0, 1.0)
    for p in (g * z, z * g):
        assert type(p) is vandrel.COMPLEXEnvProd
        assert factor_of(p) == 2j
    assert type(g * np.float32(2.0)) is vandrel.RealEnvProd
