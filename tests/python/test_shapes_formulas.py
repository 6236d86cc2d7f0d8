"""Decoded samples of every primitive shape, bit for bit against the plain
re-implementations in shape_reference, alone (REAL, or COMPLEX for the DRAG
shapes) and inside a complex tree, at several grid placements: on the grid,
off the grid (a positive sub-sample offset), at negative times (a negative
offset) and after a shift."""
import math

import numpy as np
import pytest

import shape_reference as ref
import vandrel

f32 = np.float32

# (resolution, start): offsets 3, 0 and -3 quanta with 10 quanta per step,
# the finest grid, and a grid step of 20 quanta with an odd offset.
PLACEMENTS = [(1e-4, 0.00123), (1e-4, 0.0012), (1e-4, -0.00123), (1e-5, 0.000457),
              (2e-4, 0.00237)]
PLACEMENT_IDS = ["x>0", "x=0", "x<0", "fine", "coarse"]


def expected_real(env, amp, model_fn, res, offset=0.0):
    t_first, x = ref.grid(env.start() + offset, res)
    return t_first, ref.decoded_real(model_fn(x, ref.count(env, res), res), amp)


def check_real_shape(env, amp, model_fn, res):
    """Decodes env alone and as env * 1j and as (env >> shift) against the model."""
    wc = vandrel.WaveCache(res)
    t_first, expected = expected_real(env, amp, model_fn, res)
    t, got = vandrel.decode_envelope(env, wc)
    assert got.dtype == np.float32
    assert t == t_first
    assert ref.same_samples(got, expected)

    # Inside a complex tree the complex model gives the same values as real
    # parts with zero imaginary parts, and the factor i is applied lazily.
    t_first, x = ref.grid(env.start(), res)
    model = model_fn(x, ref.count(env, res), res)
    t, got = vandrel.decode_envelope(env * 1j, wc)
    assert got.dtype == np.complex64
    assert t == t_first
    scale = ref.cmul((f32(amp), f32(0)), (f32(0), f32(1)))
    zeros = np.zeros(len(model), dtype=np.float32)
    assert ref.same_samples(got, ref.decoded_complex(ref.to_complex(model, zeros), scale))
    assert ref.same_samples(got.imag.copy(), expected)

    # A shift by a fraction of a step selects another sub-sample offset.
    shift = 0.00031
    t_first, expected = expected_real(env, amp, model_fn, res, shift)
    t, got = vandrel.decode_envelope(env >> shift, wc)
    assert t == t_first
    assert ref.same_samples(got, expected)


@pytest.mark.parametrize("res,start", PLACEMENTS, ids=PLACEMENT_IDS)
class TestRealShapes:
    def test_gaussian(self, res, start):
        w, amp = 0.0002, 0.75
        env = vandrel.Gaussian(start + 3 * w, w, amp)
        check_real_shape(env, amp, lambda x, n, r: ref.gaussian(w, x, n, r), res)

    @pytest.mark.parametrize("fall", [False, True])
    def test_triangle(self, res, start, fall):
        tlen, amp = 0.00107, -1.25
        env = vandrel.Triangle(start, tlen, amp, fall)
        check_real_shape(env, amp, lambda x, n, r: ref.triangle(tlen, fall, x, n, r), res)

    def test_rect(self, res, start):
        tlen, amp = 0.00093, 0.3
        env = vandrel.Rect(start, tlen, amp)
        check_real_shape(env, amp, lambda x, n, r: ref.rect(tlen, x, n, r), res)

    @pytest.mark.parametrize("w_left,w_right", [(0.0001, 0.0001), (0.00005, 0.00023)])
    def test_flattop(self, res, start, w_left, w_right):
        tlen, amp = 0.0011, 0.9
        env = vandrel.Flattop(start, tlen, w_left, w_right, amp)
        check_real_shape(env, amp,
                         lambda x, n, r: ref.flattop(tlen, w_left, w_right, x, n, r), res)

    @pytest.mark.parametrize("m,n_exp,k,phase", [(1, 0, 1.0, 0.0), (2, 3, 2.5, 0.4),
                                                  (0, 0, 1.0, 0.0), (3, 1, -1.0, 1.1)])
    def test_power_sine_cosine(self, res, start, m, n_exp, k, phase):
        tlen, amp = 0.00081, 1.5
        env = vandrel.PowerSineCosine(start, tlen, amp, m, n_exp, k, phase)
        check_real_shape(
            env, amp, lambda x, n, r: ref.power_sine_cosine(tlen, m, n_exp, k, phase, x, n, r),
            res)

    @pytest.mark.parametrize("m", [0, 1, 2, 5])
    def test_gaussian_x_power(self, res, start, m):
        w, amp = 0.00015, 2.0
        env = vandrel.GaussianXPower(start + 3 * w, w, amp, m)
        check_real_shape(env, amp, lambda x, n, r: ref.gaussian_x_power(w, m, x, n, r), res)


CERF = ref.load_cerf()


@pytest.mark.skipif(CERF is None, reason="libcerf's C++ cerf is not callable through ctypes here")
@pytest.mark.parametrize("res,start", PLACEMENTS, ids=PLACEMENT_IDS)
@pytest.mark.parametrize("ripples", [(0.0, 0.0, 0.0, 0.0), (0.1, -0.2, 0.05, 0.15),
                                     (0.0, 0.2, 0.0, 0.0)])
def test_ripple_rect(res, start, ripples):
    tlen, w, amp = 0.0012, 0.0001, 0.8
    env = vandrel.RippleRect(start, tlen, amp, w, *ripples)
    check_real_shape(env, amp, lambda x, n, r: ref.ripple_rect(tlen, w, ripples, x, n, r, CERF),
                     res)


def test_ripple_rect_without_ripples_needs_no_complex_error_function():
    # With all ripple weights 0 every ripple term adds 0 * F, so the samples
    # are the plain erf difference; this holds without libcerf in the test.
    res, tlen, w = 1e-4, 0.0012, 0.0001
    env = vandrel.RippleRect(0.00123, tlen, 1.0, w, 0.0, 0.0, 0.0, 0.0)
    t_first, x = ref.grid(env.start(), res)
    n = ref.count(env, res)
    expected = ref.ripple_rect(tlen, w, (0.0, 0.0, 0.0, 0.0), x, n, res, lambda a, b: (0.0, 0.0))
    assert ref.same_samples(vandrel.decode_envelope(env, vandrel.WaveCache(res))[1], expected)


def check_drag(env, model_fn, amp, df, phase, res):
    wc = vandrel.WaveCache(res)
    for shift in (0.0, 0.00031, -0.0007):
        target = env if shift == 0.0 else env >> shift
        t_first, x = ref.grid(env.start() + shift, res)
        model = model_fn(x, ref.count(env, res), res)
        t, got = vandrel.decode_envelope(target, wc)
        assert got.dtype == np.complex64
        assert t == t_first
        assert ref.same_samples(got, ref.decoded_complex(model, ref.drag_scale(amp, df, phase,
                                                                               t_first)))
        # A real factor on top folds into the same scale.
        t, got = vandrel.decode_envelope(target * 0.5, wc)
        re, im = ref.drag_scale(amp, df, phase, t_first)
        assert ref.same_samples(got, ref.decoded_complex(model, (re * f32(0.5), im * f32(0.5))))


@pytest.mark.parametrize("res,start", PLACEMENTS, ids=PLACEMENT_IDS)
@pytest.mark.parametrize("coef,df,phase", [(0.0, 0.0, 0.0), (0.3e-4, 1500.0, 0.7),
                                           (-2e-5, -800.0, -2.0)])
class TestDragShapes:
    def test_gaussian_drag(self, res, start, coef, df, phase):
        w, amp = 0.0002, 0.6
        env = vandrel.GaussianDRAG(start + 3 * w, w, amp, coef, df, phase)
        check_drag(env, lambda x, n, r: ref.gaussian_drag(w, coef, df, x, n, r), amp, df, phase,
                   res)

    def test_cosine_drag(self, res, start, coef, df, phase):
        w, amp = 0.0011, 1.1
        env = vandrel.CosineDRAG(start + 0.5 * w, w, amp, coef, df, phase)
        check_drag(env, lambda x, n, r: ref.cosine_drag(w, coef, df, x, n, r), amp, df, phase,
                   res)


@pytest.mark.parametrize("res,start", PLACEMENTS, ids=PLACEMENT_IDS)
@pytest.mark.parametrize("dt", [1e-4, 0.37e-4, 2.3e-4])
def test_custom_real(res, start, dt):
    rng = np.random.default_rng(7)
    data = rng.standard_normal(13).astype(np.float32)
    env = vandrel.Custom(start, dt, data)
    wc = vandrel.WaveCache(res)
    t_first, x = ref.grid(env.start(), res)
    n = ref.count(env, res)
    t, got = vandrel.decode_envelope(env, wc)
    assert t == t_first
    assert ref.same_samples(got, ref.custom(data, dt, x, n, res, complex_out=False))
    t, got = vandrel.decode_envelope(env * 1j, wc)
    model = ref.custom(data, dt, x, n, res, complex_out=True)
    assert ref.same_samples(got, ref.decoded_complex(model, ref.cmul((f32(1), f32(0)),
                                                                     (f32(0), f32(1)))))


@pytest.mark.parametrize("res,start", PLACEMENTS, ids=PLACEMENT_IDS)
@pytest.mark.parametrize("dt", [1e-4, 0.37e-4, 2.3e-4])
def test_custom_complex(res, start, dt):
    rng = np.random.default_rng(11)
    data = (rng.standard_normal(9) + 1j * rng.standard_normal(9)).astype(np.complex64)
    env = vandrel.Custom(start, dt, data)
    wc = vandrel.WaveCache(res)
    t_first, x = ref.grid(env.start(), res)
    n = ref.count(env, res)
    model = ref.custom(data, dt, x, n, res, complex_out=True)
    t, got = vandrel.decode_envelope(env, wc)
    assert t == t_first
    assert ref.same_samples(got, ref.decoded_complex(model, (f32(1), f32(0))))
    scale = ref.cmul((f32(1), f32(0)), (f32(0.5), f32(-2)))
    t, got = vandrel.decode_envelope(env * complex(0.5, -2), wc)
    assert ref.same_samples(got, ref.decoded_complex(model, scale))


def test_reference_grid_helper_agrees_with_the_cache():
    # The helper's grid split is what the cache reports for the same time.
    from cache_dump import cache_entries
    wc = vandrel.WaveCache(1e-4)
    vandrel.decode_envelope(vandrel.Rect(-0.00123, 0.001, 1.0), wc)
    assert ref.grid(-0.00123, 1e-4) == (-12 * 1e-4, -3 * 1e-5)
    assert list(cache_entries(wc)) == [("real", "Rect", -3)]
    assert ref.llround(2.5) == 3 and ref.llround(-2.5) == -3 and ref.llround(0.49999999999999994) == 0
    assert math.isclose(ref.grid(0.00123, 1e-4)[1], 3e-5)
