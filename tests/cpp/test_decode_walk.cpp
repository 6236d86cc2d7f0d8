// The decode walk measures each sum once per time offset, however deep it
// is nested, and still looks up every path of the unfolded tree.
#include <gtest/gtest.h>

#include <memory>

#include "batch/align.h"
#include "batch/mix.h"
#include "batch/split.h"
#include "composite/env_sum.h"
#include "composite/factories.h"
#include "core/decode.h"
#include "core/walk_memo.h"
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

// A train of 100 counting Rects, 0.01 apart, built term by term (no +=,
// which would retire warm records).
auto counting_train(int& calls) {
    auto train = make_sum();
    for (int k = 0; k < 100; ++k)
        train->children.push_back(make_node<CountingRect>(k * 0.01, 0.005, calls));
    return train;
}

}  // namespace

TEST(DecodeWalk, NestedSumsAreMeasuredOncePerDecode) {
    int calls = 0;
    EnvPtr env = make_node<CountingRect>(0.0, 0.01, calls);
    for (int level = 0; level < 50; ++level) env = sum_of({env});
    WaveCache wc(1e-4);
    const DecodedWave whole = decode_envelope(env, wc);
    // Sampled once, while the innermost sum measured it (the wave is kept
    // with that measurement and added from there): not once more for every
    // sum above it.
    EXPECT_EQ(calls, 1);
    calls = 0;
    decode_envelope(env, wc, 0.002, 0.005);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(std::get<SamplesPtr<float>>(whole.wave)->size(), 102u);
}

TEST(DecodeWalk, ASharedSumAtAnotherOffsetIsMeasuredAgain) {
    int calls = 0;
    const EnvPtr shared = sum_of({make_node<CountingRect>(0.0, 0.01, calls)});
    const EnvPtr env =
        sum_of({make_shift(shared, 0.0), make_shift(shared, 0.00015), make_shift(shared, 0.0)});
    WaveCache wc(1e-4);
    decode_envelope(env, wc);
    // Sampled while measured at offsets 0 and 0.00015 (the second 0 is
    // known), and added from the waves kept with those measurements.
    EXPECT_EQ(calls, 2);
    // Both sub-sample offsets are in the cache.
    EXPECT_EQ(wc.real_cache().at("Rect").size(), 2u);
}

TEST(DecodeWalk, WarmWindowsSampleOnlyTheTermsTheyReach) {
    int calls = 0;
    const EnvPtr env = counting_train(calls);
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

TEST(DecodeWalk, OnlyAnExtensionOfAnExistingSumRetiresWarmRecords) {
    int calls = 0;
    const auto train = counting_train(calls);
    const EnvPtr env = train;
    WaveCache wc(1e-4);
    decode_envelope(env, wc);
    // Sums that align, split and mix build (align of a sum splices, split
    // fills an empty block) are new: the record stays.
    const EnvPtr other = sum_of({make_node<Rect>(0.0, 0.01, 1.0f), make_node<Rect>(0.5, 0.01, 1.0f)});
    align(other, {0.0, 1.0, 2.0});
    align(other, {0.0, 1.0}, std::vector<float>{1.0f, 0.5f});
    split(other, {-1.0, 0.2, 3.0}, {0.2, 3.0, 4.0});
    mix(other, 3.0, 0.0, true);
    calls = 0;
    decode_envelope(env, wc, 0.3, 0.32);
    EXPECT_EQ(calls, 2);
    // += on a sum that existed before retires every record, at once.
    const std::size_t held = train->warm_terms->index.bytes();
    EXPECT_GE(held, 100 * sizeof(TermIndex::Term));
    other->add_inplace(make_node<Rect>(1.0, 0.01, 1.0f));
    EXPECT_EQ(train->warm_terms->index.bytes(), 0u);
    calls = 0;
    decode_envelope(env, wc, 0.3, 0.32);
    EXPECT_GE(calls, 100);
}

TEST(DecodeWalk, AWarmRecordLetsGoOfItsIndexWhenItsCacheGoes) {
    auto train = make_sum();
    for (int k = 0; k < 1000; ++k) train->children.push_back(make_node<Rect>(k * 0.01, 0.005, 1.0f));
    const EnvPtr env = train;
    auto wc = std::make_unique<WaveCache>(1e-4);
    decode_envelope(env, *wc, 0.1, 0.2);
    ASSERT_TRUE(train->warm_terms);
    EXPECT_GE(train->warm_terms->index.bytes(), 1000 * sizeof(TermIndex::Term));
    // A record of another cache is not touched when this one goes.
    WaveCache kept(1e-4);
    auto second = make_sum();
    second->children = train->children;
    const EnvPtr second_env = second;
    decode_envelope(second_env, kept, 0.1, 0.2);
    wc.reset();
    EXPECT_EQ(train->warm_terms->index.bytes(), 0u);
    EXPECT_GE(second->warm_terms->index.bytes(), 1000 * sizeof(TermIndex::Term));
}

TEST(DecodeWalk, TheMemoKeepsWithinItsBudget) {
    WalkMemo memo;
    // Ramps of 64 KB under 1,000 frequencies: the last ones stay, within
    // the budget; one asked for again after going is made again.
    int made = 0;
    const auto make = [&] {
        ++made;
        return std::make_shared<Samples<Complex>>(8192);
    };
    for (int k = 0; k < 1000; ++k) memo.ramp(1.0 + k, 8192, make);
    EXPECT_EQ(made, 1000);
    EXPECT_LE(memo.ramp_bytes(), WalkMemo::kRampBudget);
    EXPECT_GE(memo.ramp_bytes(), WalkMemo::kRampBudget / 2);
    memo.ramp(1000.0, 8192, make);  // the last one: kept
    EXPECT_EQ(made, 1000);
    memo.ramp(1.0, 8192, make);  // the first one: gone
    EXPECT_EQ(made, 1001);
    // One ramp larger than the budget is still kept while it is the last.
    const std::size_t big = WalkMemo::kRampBudget / sizeof(Complex) + 1;
    const auto make_big = [&] {
        ++made;
        return std::make_shared<Samples<Complex>>(big);
    };
    memo.ramp(-1.0, big, make_big);
    memo.ramp(-1.0, big, make_big);
    EXPECT_EQ(made, 1002);

    // Measurements: a held one stays valid when the memo lets go of it.
    WalkMemo::SumMeasure m;
    m.t0s.resize(1000);
    m.sizes.resize(1000);
    m.fresh.resize(1000);
    int node = 0;
    const WalkMemo::Measure first = memo.store(WalkMemo::sum_key(&node, 0.0, false), m);
    for (int k = 1; k < 2000; ++k) memo.store(WalkMemo::sum_key(&node, k, false), m);
    EXPECT_LE(memo.sum_bytes(), WalkMemo::kSumBudget);
    EXPECT_FALSE(memo.find(WalkMemo::sum_key(&node, 0.0, false)));
    EXPECT_EQ(first->t0s.size(), 1000u);
    EXPECT_TRUE(memo.find(WalkMemo::sum_key(&node, 1999.0, false)));
}
