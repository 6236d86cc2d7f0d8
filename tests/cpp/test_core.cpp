// Internals that are clearer to check natively: cache keys, grid split and
// lazy arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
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

TEST(GridSplit, WholeStepTruncatesTowardZero) {
    const GridStep step(1e-4);
    ASSERT_TRUE(step.whole);
    auto a = grid_split(0.00123, step);
    EXPECT_EQ(a.whole, 12);
    EXPECT_EQ(a.rem, 3);
    auto b = grid_split(-0.00123, step);
    EXPECT_EQ(b.whole, -12);
    EXPECT_EQ(b.rem, -3);
    EXPECT_EQ(grid_split(2.5e-5, GridStep(1e-5)).whole, 3);  // half away from zero
    EXPECT_EQ(grid_split(-2.5e-5, GridStep(1e-5)).whole, -3);
}

TEST(GridSplit, WhichStepsAreWhole) {
    for (double r : {5e-4, 1.0, 0.25, 1e-4, 1e-5}) EXPECT_TRUE(GridStep(r).whole) << r;
    for (double r : {1.5e-5, 1.0 / 2400, 1.0 / 6, static_cast<double>(5e-4f)})
        EXPECT_FALSE(GridStep(r).whole) << r;
}

// At a step that is not whole, whole steps are counted in the exact step:
// the grid time plus the offset stays within half a quantum of the time's
// count of quanta however far the time lies, the offset keeps the time's
// sign and stays below one step.
TEST(GridSplit, OtherStepsSplitExactly) {
    for (double res : {1.5e-5, 1.0 / 2400, 1.0 / 1800, 1.0 / 1200, 1.0 / 2.4, 1.0 / 6}) {
        const GridStep step(res);
        for (double t : {0.0, 3e-5, 1e-4, 100.0, -100.0, 12345.678, -1e7, 1e8, -1e8, 99999.99999}) {
            const GridSplit g = grid_split(t, step);
            const double q = std::round(t / 1e-5);
            const double placed = static_cast<double>(g.whole) * step.quanta + g.rem;
            EXPECT_LE(std::fabs(placed - q), 0.5) << res << " " << t;
            const double rem = static_cast<double>(g.rem);
            if (q >= 0) {
                EXPECT_TRUE(rem >= 0 && rem < step.quanta) << res << " " << t;
            } else {
                EXPECT_TRUE(rem <= 0 && rem > -step.quanta) << res << " " << t;
            }
        }
    }
    // 3e-5 under 1.5e-5 lies on grid step 2, with no offset.
    const GridSplit g = grid_split(3e-5, GridStep(1.5e-5));
    EXPECT_EQ(g.whole, 2);
    EXPECT_EQ(g.rem, 0);
}

TEST(GridSplit, TimesWithoutACountAreRefused) {
    const GridStep whole(1e-4), other(1.0 / 2400);
    const double inf = std::numeric_limits<double>::infinity();
    for (double t : {std::nan(""), inf, -inf, 1e300}) {
        EXPECT_THROW(grid_split(t, whole), std::invalid_argument) << t;
        EXPECT_THROW(grid_split(t, other), std::invalid_argument) << t;
    }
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
