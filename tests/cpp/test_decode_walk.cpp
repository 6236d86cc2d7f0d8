// The decode walk measures each sum once per time offset, however deep it
// is nested, and still looks up every path of the unfolded tree.
#include <gtest/gtest.h>

#include "composite/env_sum.h"
#include "composite/factories.h"
#include "core/decode.h"
#include "core/wave_cache.h"
#include "shapes/rect.h"

using namespace vandrel;

namespace {

// A Rect that counts how often it is sampled.
class CountingRect : public Rect {
public:
    CountingRect(double t0, double tlen, int& calls) : Rect(t0, tlen, 1.0f), calls_(calls) {}
    SampledWave<float> real_time_func(WaveCache& cache, double offset) const override {
        ++calls_;
        return Rect::real_time_func(cache, offset);
    }

private:
    int& calls_;
};

EnvPtr sum_of(std::initializer_list<EnvPtr> terms) {
    auto s = make_sum();
    for (const auto& t : terms) s->children.push_back(t);
    return s;
}

}  // namespace

TEST(DecodeWalk, NestedSumsAreMeasuredOncePerDecode) {
    int calls = 0;
    EnvPtr env = make_node<CountingRect>(0.0, 0.01, calls);
    for (int level = 0; level < 50; ++level) env = sum_of({env});
    WaveCache wc(1e-4);
    const DecodedWave whole = decode_envelope(env, wc);
    // Once measured, once sampled: not once more for every sum above it.
    EXPECT_EQ(calls, 2);
    calls = 0;
    decode_envelope(env, wc, 0.002, 0.005);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(std::get<SamplesPtr<float>>(whole.wave)->size(), 102u);
}

TEST(DecodeWalk, ASharedSumAtAnotherOffsetIsMeasuredAgain) {
    int calls = 0;
    const EnvPtr shared = sum_of({make_node<CountingRect>(0.0, 0.01, calls)});
    const EnvPtr env =
        sum_of({make_shift(shared, 0.0), make_shift(shared, 0.00015), make_shift(shared, 0.0)});
    WaveCache wc(1e-4);
    decode_envelope(env, wc);
    // Measured at offsets 0 and 0.00015 (the second 0 is known), then
    // sampled once per reference.
    EXPECT_EQ(calls, 2 + 3);
    // Both sub-sample offsets are in the cache.
    EXPECT_EQ(wc.real_cache().at("Rect").size(), 2u);
}

TEST(DecodeWalk, WarmWindowsSampleOnlyTheTermsTheyReach) {
    int calls = 0;
    auto train = make_sum();
    for (int k = 0; k < 100; ++k)
        train->children.push_back(make_node<CountingRect>(k * 0.01, 0.005, calls));
    const EnvPtr env = train;
    WaveCache wc(1e-4);
    decode_envelope(env, wc, 0.1, 0.2);  // cold: every term is looked up
    EXPECT_GE(calls, 100);
    calls = 0;
    decode_envelope(env, wc, 0.3, 0.32);  // warm: the two terms in [0.3, 0.32)
    EXPECT_EQ(calls, 2);

    // Another cache, even of the same resolution, starts cold.
    WaveCache other(1e-4);
    calls = 0;
    decode_envelope(env, other, 0.3, 0.32);
    EXPECT_GE(calls, 100);

    // An extension in place of any sum retires what every sum remembers.
    auto unrelated = make_sum();
    unrelated->add_inplace(make_node<Rect>(0.0, 0.01, 1.0f));
    calls = 0;
    decode_envelope(env, wc, 0.3, 0.32);
    EXPECT_GE(calls, 100);
    calls = 0;
    decode_envelope(env, wc, 0.5, 0.52);
    EXPECT_EQ(calls, 2);
}
