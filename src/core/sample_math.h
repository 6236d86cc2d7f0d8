#pragma once
#include <complex>

namespace vandrel {

// REAL samples are 32-bit floats, COMPLEX samples two 32-bit floats.
using Complex = std::complex<float>;

// Complex product written out as (ac - bd) + i(ad + bc). std::complex's own
// operator* may take a slower NaN-recovery path and gives different results
// for non-finite operands; every product in the module goes through here.
inline Complex cmul(Complex a, Complex b) {
    const float ar = a.real(), ai = a.imag(), br = b.real(), bi = b.imag();
    return Complex(ar * br - ai * bi, ar * bi + ai * br);
}

// A complex value times a real float, part by part.
inline Complex cscale(Complex a, float f) { return Complex(a.real() * f, a.imag() * f); }

}  // namespace vandrel
