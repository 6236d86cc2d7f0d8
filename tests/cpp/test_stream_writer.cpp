// The stream writer against a plain one that maps every node's address and
// keeps each node's serialize() record: the two must write the same bytes,
// also where handles are shared in ways the writer does not hash.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "batch/mix.h"
#include "composite/children.h"
#include "composite/factories.h"
#include "serial/serial.h"
#include "shapes/custom.h"
#include "shapes/flattop.h"
#include "shapes/gaussian.h"
#include "shapes/gaussian_drag.h"
#include "shapes/triangle.h"

using namespace vandrel;

namespace {

std::string plain_serialization(const AbstractEnvelope& root) {
    std::vector<NodeRecord> records;
    std::unordered_map<const AbstractEnvelope*, std::uint32_t> index;
    std::vector<const AbstractEnvelope*> stack{&root};
    while (!stack.empty()) {
        const AbstractEnvelope* p = stack.back();
        stack.pop_back();
        if (!p || index.count(p)) continue;
        index.emplace(p, static_cast<std::uint32_t>(records.size()));
        records.push_back(p->serialize());
        const auto& links = records.back().children;
        for (auto it = links.rbegin(); it != links.rend(); ++it) stack.push_back(*it);
    }
    std::string out;
    const auto put = [&](auto v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(static_cast<std::uint64_t>(records.size()));
    for (const auto& r : records) out += r.bytes;
    for (const auto& r : records)
        for (const AbstractEnvelope* c : r.children)
            if (c) put(index.at(c));
    return out;
}

struct MovingSink final : StreamSink {
    std::vector<std::unique_ptr<std::string>> buffers;
    char* grow(std::size_t bytes) override {
        auto next = std::make_unique<std::string>(bytes, '\x5a');
        if (!buffers.empty()) {
            std::string& old = *buffers.back();
            next->replace(0, old.size(), old);
            old.assign(old.size(), '\xa5');
        }
        buffers.push_back(std::move(next));
        return buffers.back()->data();
    }
    char* grow_if_possible(std::size_t bytes) noexcept override {
        if (refuse_guesses) return nullptr;
        guesses.push_back(bytes);
        return grow(bytes);
    }
    bool refuse_guesses = false;
    std::vector<std::size_t> guesses;
};

EnvPtr custom_real() {
    auto data = std::make_shared<Samples<float>>(5);
    for (std::size_t i = 0; i < data->size(); ++i) (*data)[i] = 0.5f * static_cast<float>(i);
    return make_node<Custom>(1.0, 0.25, std::shared_ptr<const Samples<float>>(data));
}

EnvPtr custom_complex() {
    auto data = std::make_shared<Samples<Complex>>(3, Complex(0.25f, -1.0f));
    return make_node<Custom>(0.0, 0.5, std::shared_ptr<const Samples<Complex>>(data));
}

}  // namespace

TEST(StreamWriter, WritesWhatEveryRecordSays) {
    const EnvPtr g = make_node<Gaussian>(0.0, 20.0, 1.0f);
    const EnvPtr drag = make_node<GaussianDRAG>(1.0, 8.0, 0.5f, 0.25, 0.01, 0.3);
    const EnvPtr flat = make_node<Flattop>(0.0, 40.0, 4.0, 4.0, 0.3f);
    const EnvPtr tri = make_node<Triangle>(2.0, 6.0, -1.0f, true);

    // A node held by several parents, and by two links of one parent.
    auto shared = make_sum();
    shared->append(make_shift(g, 5.0));
    shared->append(make_real_prod(make_shift(g, 7.0), 2.0f));
    shared->append(g);
    shared->append(g);
    const EnvPtr mixed = mix(drag, 0.1, 0.2, false);
    shared->append(mixed);
    shared->append(make_complex_prod(mixed, Complex(0.0f, 1.0f)));

    // Nodes that one handle alone holds, in a long chain and a flat train.
    EnvPtr chain = flat;
    for (int i = 0; i < 50; ++i)
        chain = i % 2 ? make_shift(chain, 0.5 * i) : make_real_prod(chain, 1.0f + i);
    auto train = make_sum();
    for (int i = 0; i < 200; ++i)
        train->append(make_complex_prod(make_shift(i % 3 ? drag : tri, 30.0 * i),
                                        Complex(1.0f, 0.01f * i)));

    auto customs = make_sum();
    customs->append(custom_real());
    customs->append(custom_complex());

    const std::vector<std::pair<std::string, EnvPtr>> cases = {
        {"primitive", g}, {"shared", shared}, {"chain", chain}, {"train", train},
        {"mixed train", mix(train, 0.05, 0.0, true)}, {"customs", customs},
        {"empty sum", make_node<EnvSum>()},
    };
    for (const auto& [name, env] : cases) {
        SCOPED_TRACE(name);
        const std::string expected = plain_serialization(*env);
        EXPECT_EQ(serialization(*env), expected);
        // A sink that moves its buffer on every request, leaving garbage
        // behind: the writer must keep nothing pointing into an old one.
        MovingSink moving;
        const std::size_t size = write_stream(*env, moving);
        EXPECT_EQ(moving.buffers.back()->substr(0, size), expected);
        // Read back, the tree writes the same bytes again.
        EXPECT_EQ(serialization(*deserialization(expected)), expected);
    }
}

// Two sums made from one another share their store of terms: each term has
// a single handle, listed by both sums. Below one root the terms are still
// written once and linked from both.
TEST(StreamWriter, TermsListedByTwoSumsAreWrittenOnce) {
    auto first = make_sum();
    first->append(make_shift(make_node<Gaussian>(0.0, 2.0, 1.0f), 1.0));
    first->append(make_shift(make_node<Gaussian>(0.0, 3.0, 1.0f), 2.0));
    const auto second = make_node<EnvSum>(*first);
    ASSERT_EQ(first->children.begin(), second->children.begin());
    ASSERT_EQ(first->children[0]->use_count(), 1u);
    ASSERT_FALSE(first->children.sole_holder());

    auto root = make_sum();
    root->children.push_back(make_node<EnvShift>(first, 10.0));
    root->children.push_back(make_node<EnvShift>(second, 20.0));
    const std::string stream = serialization(*root);
    EXPECT_EQ(stream, plain_serialization(*root));
    // root, two shifts, two sums, two terms of two nodes each: 9 nodes.
    std::uint64_t nodes = 0;
    std::memcpy(&nodes, stream.data(), sizeof nodes);
    EXPECT_EQ(nodes, 9u);
}

// A stream longer than the C library's heap serves moves into the sink and
// is written in place, in a buffer sized on a guess from how far the walk
// has come; a shorter one is copied into a sink of its exact length at the
// end. A tree whose first part is lighter than the rest makes the guess too
// short (the sink then grows), one whose first part is heavier makes it too
// long; a sink that refuses the guess gets what each write needs. The
// bytes are the same every way.
TEST(StreamWriter, LongStreamsAreWrittenInPlace) {
    // 100k float samples: a record of about 400 KB.
    auto data = std::make_shared<Samples<float>>(100000);
    for (std::size_t i = 0; i < data->size(); ++i) (*data)[i] = static_cast<float>(i % 251);
    const std::shared_ptr<const Samples<float>> samples = data;
    const auto part = [&](int count) {
        auto sum = make_sum();
        for (int i = 0; i < count; ++i)
            sum->append(make_shift(make_node<Custom>(0.0, 0.5, samples), 100.0 * i));
        return sum;
    };
    const auto two = [&](int first, int second) {
        auto root = make_sum();
        root->children.push_back(part(first));
        root->children.push_back(part(second));
        return root;
    };
    enum Guess { None, Short, Long };
    struct Case {
        std::string name;
        EnvPtr env;
        Guess guess;
        bool refuse;
    };
    const std::vector<Case> cases = {{"light first", two(1, 150), Short, false},
                                     {"heavy first", two(90, 2), Long, false},
                                     {"guess refused", two(90, 2), Long, true},
                                     {"fits the heap", part(30), None, false}};
    for (const auto& [name, env, guess, refuse] : cases) {
        const std::string expected = plain_serialization(*env);
        {
            SCOPED_TRACE(name);
            MovingSink sink;
            sink.refuse_guesses = refuse;
            const std::size_t size = write_stream(*env, sink);
            ASSERT_EQ(size, expected.size());
            EXPECT_EQ(sink.buffers.back()->substr(0, size), expected);
            if (guess == None) {
                EXPECT_EQ(sink.buffers.size(), 1u);
                EXPECT_EQ(sink.buffers.back()->size(), size);
            }
            ASSERT_EQ(sink.guesses.size(), guess == None || refuse ? 0u : 1u);
            if (!sink.guesses.empty()) {
                EXPECT_EQ(sink.guesses[0] < size, guess == Short) << sink.guesses[0];
            }
        }
        EXPECT_EQ(serialization(*env), expected);
    }
}
