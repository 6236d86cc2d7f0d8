// The vectorised accumulation must give exactly the samples of the plain
// per-sample evaluation order: scale first, then the multipliers in order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core/lazy_array.h"

using namespace vandrel;

namespace {

// Float products round at each step, so another grouping of the same factors can change the last
// bits; this loop fixes the order that counts.
Complex reference(const LazyArray<Complex>& a, std::size_t j) {
    Complex v = cmul((*a.data)[j], a.scale);
    for (const auto& m : a.multipliers) v = cmul((*m)[j], v);
    return v;
}

SamplesPtr<Complex> random_samples(std::mt19937& rng, std::size_t n) {
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    auto v = std::make_shared<Samples<Complex>>(n);
    for (auto& c : *v) c = Complex(u(rng), u(rng));
    return v;
}

// Compares bytes because == treats 0.0 and -0.0 as equal.
bool same_bits(Complex a, Complex b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

// The parameter is the number of multipliers.
class LazyEval : public ::testing::TestWithParam<int> {};

TEST_P(LazyEval, MatchesScalarOrderBitForBit) {
    std::mt19937 rng(42);
    // None of the nonzero sizes is a multiple of 4, so blocks of four would leave a tail.
    for (std::size_t n : {0u, 1u, 2u, 3u, 17u, 242u}) {
        LazyArray<Complex> a(Complex(0.7f, -1.3f), random_samples(rng, n));
        // Without this guard n - 1 would wrap around for the empty array.
        if (n) {
            (*a.data)[0] = Complex(0.0f, -0.0f);  // signed zeros survive
            (*a.data)[n - 1] = Complex(std::numeric_limits<float>::infinity(), 1.0f);
        }
        for (int k = 0; k < GetParam(); ++k) a.multipliers.push_back(random_samples(rng, n));
        // A nonzero start exposes an add that overwrites.
        Samples<Complex> written(n), added(n, Complex(0.5f, 0.25f));
        lazy_write(a, 0, a.size(), written.data());
        lazy_add(a, 0, a.size(), added.data());
        for (std::size_t j = 0; j < n; ++j) {
            const Complex r = reference(a, j);
            // The infinite sample can end in inf - inf, and the bits of a NaN are not fixed.
            if (std::isnan(r.real()) || std::isnan(r.imag())) continue;
            EXPECT_TRUE(same_bits(written[j], r)) << "n=" << n << " j=" << j;
            // The product is rounded before the addition; a fused multiply-add could differ.
            const Complex sum(0.5f + r.real(), 0.25f + r.imag());
            EXPECT_TRUE(same_bits(added[j], sum)) << "n=" << n << " j=" << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Multipliers, LazyEval, ::testing::Values(0, 1, 2));
