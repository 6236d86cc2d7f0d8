// Internals that are clearer to check natively: cache keys, grid split and
// lazy arrays.
#include <gtest/gtest.h>

#include <functional>
#include <string_view>

#include "core/env_feature.h"
#include "core/lazy_array.h"
#include "core/wave_cache.h"
#include "shapes/gaussian.h"

using namespace vandrel;

namespace {
EnvFeature feature(FeatureVector v) {
    return EnvFeature{std::make_shared<const FeatureVector>(std::move(v))};
}

// Where the cache files a REAL shape looked up at time t: the grid time of its
// sample 0 and the sub-sample offset the shape is computed for (through
// WaveCache::shape, with an empty shape).
struct Slot {
    double t0;
    double x;
};
Slot lookup_real(WaveCache& wc, std::string_view name, double t) {
    Slot slot{0.0, -1.0};
    const auto features = std::make_shared<const FeatureVector>(FeatureVector{1});
    slot.t0 = wc.shape<float>(name, features, t, [&](double x) {
                    slot.x = x;
                    return std::make_shared<Samples<float>>();
                }).second;
    return slot;
}
}  // namespace

TEST(EnvFeature, HashOfSingleElementIsElementHash) {
    EXPECT_EQ(EnvFeature::Hash{}(feature({5})), std::hash<std::int64_t>{}(5));
}

TEST(EnvFeature, OrderMatters) {
    EXPECT_FALSE(feature({1, 2}) == feature({2, 1}));
    EXPECT_TRUE(feature({1, 2}) == feature({1, 2}));
    EXPECT_FALSE(feature({1}) == feature({1, 0}));
}

TEST(GridSplit, TruncatesTowardZero) {
    auto a = grid_split(0.00123, 10);
    EXPECT_EQ(a.whole, 12);
    EXPECT_EQ(a.rem, 3);
    auto b = grid_split(-0.00123, 10);
    EXPECT_EQ(b.whole, -12);
    EXPECT_EQ(b.rem, -3);
    EXPECT_EQ(grid_split(2.5e-5, 1).whole, 3);  // half away from zero
    EXPECT_EQ(grid_split(-2.5e-5, 1).whole, -3);
}

TEST(WaveCache, LookupSplitsTimeAndKeepsEntries) {
    WaveCache wc(1e-4);
    EXPECT_EQ(wc.resolution_quanta(), 10);
    auto slot = lookup_real(wc, "Gaussian", 0.00123);
    EXPECT_DOUBLE_EQ(slot.t0, 12 * 1e-4);
    EXPECT_DOUBLE_EQ(slot.x, 3 * 1e-5);
    EXPECT_EQ(wc.real_cache().at("Gaussian").count(3), 1u);
    EXPECT_TRUE(wc.complex_cache().empty());
    EXPECT_EQ(WaveCache(1.5e-5).resolution_quanta(), 2);
}

TEST(LazyArray, MultiplyAppendsDataThenMultipliers) {
    auto d = std::make_shared<Samples<Complex>>(10, Complex(1, 0));
    auto m = std::make_shared<Samples<Complex>>(10, Complex(0, 1));
    auto b_data = std::make_shared<Samples<Complex>>(10, Complex(2, 0));
    LazyArray<Complex> a(Complex(2, 0), d);
    LazyArray<Complex> b(Complex(0, 1), b_data);
    b.multipliers.push_back(m);
    auto a_ptr = std::make_shared<LazyArray<Complex>>(a);
    a_ptr->multiply(b);
    EXPECT_EQ(a_ptr->scale, Complex(0, 2));
    ASSERT_EQ(a_ptr->multipliers.size(), 2u);
    EXPECT_EQ(a_ptr->multipliers[0], b_data);
    EXPECT_EQ(a_ptr->multipliers[1], m);
    // 1 * 2i * 2 * i = -4
    EXPECT_EQ((*a_ptr->materialize())[0], Complex(-4, 0));
    EXPECT_EQ((*d)[0], Complex(1, 0));  // inputs untouched

    LazyArray<Complex> shorter(Complex(1, 0), std::make_shared<Samples<Complex>>(11));
    EXPECT_THROW(a_ptr->multiply(shorter), std::runtime_error);
    EXPECT_EQ(a_ptr->multipliers.size(), 2u);
}

TEST(Envelope, SamplingSharesCachedVector) {
    WaveCache wc(1.0);
    auto g = make_node<Gaussian>(0.0, 1.0, 0.5f);
    auto w1 = g->real_time_func(wc, 0.0);
    auto w2 = g->real_time_func(wc, 0.0);
    EXPECT_EQ(w1.array->data, w2.array->data);
    EXPECT_EQ(w1.array->scale, 0.5f);
    ASSERT_EQ(w1.array->size(), 8u);
    EXPECT_EQ((*w1.array->data)[3], 1.0f);
    EXPECT_EQ((*w1.array->materialize())[3], 0.5f);
}
