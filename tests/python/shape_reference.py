"""Plain-Python re-implementations of the primitive shapes' sample formulas.

Every value is computed in double with the C math library (through `math`,
not NumPy's vectorised functions, whose results may differ in the last bit)
and rounded to float32 where the shapes round, so decoded samples can be
compared bit for bit.
"""
import ctypes
import ctypes.util
import math
import platform

import numpy as np

f32 = np.float32
TWO_PI = 6.283185307179586
PI = 3.141592653589793
QUANTUM = 1e-5


def llround(x):
    """C's llround: to the nearest integer, halves away from zero."""
    if x < 0:
        return -llround(-x)
    r = math.floor(x)
    return int(r) + (1 if x - r >= 0.5 else 0)


def grid_split(t, res):
    """(whole grid steps, sub-sample offset in quanta) of a time t: whole
    steps toward zero, counted in the step's whole quanta when the step is a
    whole number of them, in the exact step otherwise."""
    q = llround(t / QUANTUM)
    r = res / QUANTUM
    rq = llround(r)
    if abs(r - rq) <= 1e-12 * rq:
        whole = abs(q) // rq * (1 if q >= 0 else -1)  # truncates toward zero
        return whole, q - whole * rq
    whole = math.trunc(q / r)
    rem = q - llround(float(whole) * r)
    if abs(rem) > r:
        whole += 1 if q >= 0 else -1
        rem = q - llround(float(whole) * r)
    return whole, rem


def grid(t, res):
    """(grid time of sample 0, sub-sample offset x) of a shifted start t."""
    whole, rem = grid_split(t, res)
    return float(whole) * res, float(rem) * QUANTUM


def count(env, res):
    """Samples a primitive contributes: its duration in steps, rounded half up, plus 2."""
    return int(math.floor((env.end() - env.start()) / res + 0.5)) + 2


def cmul(a, b):
    """(ac - bd) + i(ad + bc) on float32 parts; works on scalars and arrays."""
    ar, ai = a
    br, bi = b
    return ar * br - ai * bi, ar * bi + ai * br


def to_complex(re, im):
    out = np.empty(len(re), dtype=np.complex64)
    out.real = re
    out.imag = im
    return out


def parts(z):
    """A complex64 array as its two float32 part arrays."""
    z = np.asarray(z, dtype=np.complex64)
    return z.real.copy(), z.imag.copy()


def real_array(values):
    return np.array([f32(v) for v in values], dtype=np.float32)


# ---- REAL shapes: sample i from (i * res, x) -------------------------------

def gaussian(w, x, n, res):
    sigma = w / math.sqrt(math.log(2.0) * 8.0)
    c = w * 3.0 + x
    return real_array(math.exp(-math.pow(float(i) * res - c, 2.0) / ((sigma + sigma) * sigma))
                      for i in range(n))


def triangle(tlen, fall, x, n, res):
    out = []
    for i in range(n):
        u = float(i) * res - x
        inside = 1.0 if (u >= 0 and tlen > u) else 0.0
        ramp = 1 - u / tlen if fall else u / tlen
        out.append(ramp * inside)
    return real_array(out)


def rect(tlen, x, n, res):
    out = []
    for i in range(n):
        u = float(i) * res - x
        out.append(1.0 if (u >= 0 and tlen > u) else 0.0)
    return real_array(out)


def flattop(tlen, w_left, w_right, x, n, res):
    q = math.sqrt(math.log(2.0))
    scale_left = (q + q) / w_left
    scale_right = (q + q) / w_right
    a = w_left * 3 + x
    out = []
    for i in range(n):
        s = float(i) * res
        right = math.erf(((a + tlen) - s) * scale_right)
        left = math.erf((a - s) * scale_left)
        out.append((right - left) * 0.5)
    return real_array(out)


def ripple_rect(tlen, w, ripples, x, n, res, cerf):
    """cerf: a function from (re, im) to (re, im) of erf of a complex argument."""
    r0, r1, r2, r3 = ripples
    left_edge = w * 3 + x
    right_edge = left_edge + tlen
    centre = (right_edge + left_edge) * 0.5
    base = ((1 - r1) - r3) * 0.5
    b = (w + 1e-10) * 0.5 / math.sqrt(math.log(2.0))
    out = []
    for i in range(n):
        s = float(i) * res
        zl = (s - left_edge) / b
        zr = (s - right_edge) / b
        v = (math.erf(zl) - math.erf(zr)) * base
        d = s - centre
        for j, weight in enumerate((r0, r1, r2, r3)):
            p = math.pow(2.0, math.floor(j // 2))
            h = b * (p * PI) * 0.5 / tlen
            shift = (p * 0.0 * PI) * b * 0.5 / tlen
            first = cerf(zr + shift, h)
            second = cerf(zl + shift, h)
            dre, dim = second[0] - first[0], second[1] - first[1]
            kre_arg = d * (p * 0.0 * PI) / tlen
            kim_arg = d * p * PI / tlen
            e = math.exp(kre_arg)
            kre, kim = e * math.cos(kim_arg), e * math.sin(kim_arg)
            g = math.exp(-math.pow(p * PI * b * 0.5 / tlen, 2.0))
            f = dre * kim + dim * kre if j % 2 == 0 else dre * kre - dim * kim
            v = v + (g * (weight * 0.5)) * f
        out.append(v)
    return real_array(out)


def power_sine_cosine(tlen, m, n_exp, k, phase, x, n, res):
    out = []
    for i in range(n):
        u = float(i) * res - x
        theta = (u * (k * PI)) / tlen + phase
        out.append(math.pow(math.cos(theta), float(n_exp)) * math.pow(math.sin(theta), float(m)))
    return real_array(out)


def gaussian_x_power(w, m, x, n, res):
    sigma = w / math.sqrt(math.log(2.0) * 8.0)
    out = []
    for i in range(n):
        tau = float(i) * res - (w * 3 + x)
        g = math.exp(-math.pow(tau, 2.0) / ((sigma + sigma) * sigma))
        out.append(g * math.pow(tau, float(m)))
    return real_array(out)


# ---- COMPLEX shapes -------------------------------------------------------

def gaussian_drag(w, coef, df, x, n, res):
    sigma = w / math.sqrt(math.log(2.0) * 8.0)
    sigma2 = math.pow(sigma, 2.0)
    re, im = [], []
    for i in range(n):
        s = float(i) * res
        theta = (df * -TWO_PI) * s
        tau = s - (w * 3 + x)
        g = math.exp(-math.pow(tau, 2.0) * 0.5 / sigma2)
        a = f32((1 - (coef * 0.0 * tau) / sigma2) * g)
        b = f32((0 - (coef * tau) / sigma2) * g)
        p, q = cmul((f32(math.cos(theta)), f32(math.sin(theta))), (a, b))
        re.append(p)
        im.append(q)
    return to_complex(re, im)


def cosine_drag(w, coef, df, x, n, res):
    re, im = [], []
    for i in range(n):
        s = float(i) * res
        theta = (df * -TWO_PI) * s
        tau = s - (w * 0.5 + x)
        inside = f32(1.0) if (tau > (-w) * 0.5 and w * 0.5 > tau) else f32(0.0)
        phi = tau * TWO_PI / w
        sn, cs = math.sin(phi), math.cos(phi)
        a = f32((cs + 1) * 0.5 - coef * 0.0 * PI / w * sn)
        b = f32(0 - coef * PI / w * sn)
        p, q = cmul((f32(math.cos(theta)), f32(math.sin(theta))), (a, b))
        r, t = cmul((inside, f32(0.0)), (p, q))
        re.append(r)
        im.append(t)
    return to_complex(re, im)


def drag_scale(amp, df, phase, t_first):
    """The amplitude with the carrier phase at the first sample folded in."""
    angle = phase - (df * TWO_PI) * t_first
    return cmul((f32(amp), f32(0.0)), (f32(math.cos(angle)), f32(math.sin(angle))))


# ---- Custom ---------------------------------------------------------------

def custom(data, dt, x, n, res, complex_out):
    """Linear interpolation of float32 or complex64 data onto the grid."""
    data = np.asarray(data)
    is_complex = np.iscomplexobj(data)
    size = len(data)
    last = float(size - 1)
    zero = f32(0.0)
    re, im = [], []
    for i in range(n):
        m = (float(i) * res - x) / dt
        if not (m >= 0 and m <= last):
            re.append(zero)
            im.append(zero)
            continue
        j = math.floor(m)
        if j < size - 1:
            f = m - j
            wf, wg = f32(f), f32(1 - f)
            if is_complex:
                a = cmul((wf, zero), (data[j + 1].real, data[j + 1].imag))
                b = cmul((wg, zero), (data[j].real, data[j].imag))
                re.append(a[0] + b[0])
                im.append(a[1] + b[1])
            else:
                re.append(wf * data[j + 1] + wg * data[j])
                im.append(zero)
        else:
            re.append(f32(data[size - 1].real))
            im.append(f32(data[size - 1].imag) if is_complex else zero)
    if complex_out:
        return to_complex(re, im)
    assert not is_complex
    return np.array(re, dtype=np.float32)


# ---- decoding of a lone primitive -----------------------------------------

def decoded_real(model, amp):
    return model * f32(amp)


def decoded_complex(model, scale):
    re, im = cmul(parts(model), scale)
    return to_complex(re, im)


def same_samples(a, b):
    """Equal dtype, length and values, with NaN equal to NaN and the sign of
    zero respected."""
    a = np.asarray(a)
    b = np.asarray(b)
    if a.dtype != b.dtype or a.shape != b.shape:
        return False
    if np.iscomplexobj(a):
        return same_samples(a.real.copy(), b.real.copy()) and same_samples(a.imag.copy(),
                                                                           b.imag.copy())
    nan = np.isnan(a)
    return (np.array_equal(nan, np.isnan(b))
            and np.array_equal(a[~nan].view(np.uint32), b[~nan].view(np.uint32)))


# ---- libcerf's erf of a complex argument, the module's own dependency ------

def load_cerf():
    """libcerf's C++ cerf(std::complex<double>) through ctypes, or None.

    A std::complex<double> travels in the same two floating-point registers
    as two doubles (and a struct of two doubles) on x86-64 and AArch64, so
    the C++ function can be called directly. The result is checked against
    erf on the real axis before it is trusted."""
    if platform.machine().lower() not in ("x86_64", "amd64", "aarch64", "arm64"):
        return None
    names = ["libcerfcpp.so.3", "libcerfcpp.so", ctypes.util.find_library("cerfcpp")]
    for name in filter(None, names):
        try:
            lib = ctypes.CDLL(name)
            fn = lib._Z4cerfSt7complexIdE
        except (OSError, AttributeError):
            continue

        class Pair(ctypes.Structure):
            _fields_ = [("re", ctypes.c_double), ("im", ctypes.c_double)]

        fn.argtypes = [ctypes.c_double, ctypes.c_double]
        fn.restype = Pair

        def cerf(re, im, fn=fn):
            r = fn(re, im)
            return r.re, r.im

        if abs(cerf(0.5, 0.0)[0] - math.erf(0.5)) < 1e-15 and cerf(0.0, 1.0)[0] == 0.0:
            return cerf
    return None
