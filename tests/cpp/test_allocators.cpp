// Memory internals: the shared term lists of sums and the huge-page blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "composite/term_list.h"
#include "core/block_pool.h"
#include "core/bulk_allocator.h"
#include "core/huge_pages.h"
#include "core/node_pool.h"
#include "core/sanitizer.h"
#include "core/scratch_arena.h"
#include "shapes/gaussian.h"

using namespace vandrel;

namespace {
EnvPtr pulse(double t0) { return make_node<Gaussian>(t0, 1.0, 1.0f); }

std::vector<double> starts(const TermList& list) {
    std::vector<double> out;
    for (const auto& e : list) out.push_back(e->start());
    return out;
}

// A pulse that counts how many of its kind are alive.
struct Probe : Gaussian {
    static inline int alive = 0;
    explicit Probe(double t0) : Gaussian(t0, 1.0, 1.0f) { ++alive; }
    Probe(const Probe&) = delete;
    ~Probe() override { --alive; }
};
EnvPtr probe(double t0) { return make_node<Probe>(t0); }
}  // namespace

TEST(TermList, ExtensionsShareAStoreButSeeOnlyTheirOwnTerms) {
    const EnvPtr a = pulse(10), b = pulse(20), c = pulse(30), d = pulse(40);
    TermList s;
    s.push_back(a);
    s.push_back(b);
    TermList w = s;  // w = s + d: appends in the shared store
    w.push_back(d);
    EXPECT_EQ(&s[0], &w[0]);
    s.push_back(c);  // s += c: slot 2 is taken by d, so s copies
    EXPECT_NE(&s[0], &w[0]);
    EXPECT_EQ(starts(s), (std::vector<double>{7, 17, 27}));
    EXPECT_EQ(starts(w), (std::vector<double>{7, 17, 37}));
    TermList self_sum = s;
    self_sum.append(self_sum);  // s + s
    EXPECT_EQ(starts(self_sum), (std::vector<double>{7, 17, 27, 7, 17, 27}));
    EXPECT_EQ(s.size(), 3u);
}

TEST(TermList, TermsPastEveryLiveListGoWithTheListThatAppendedThem) {
    {
        TermList train;
        train.reserve(16);
        for (int i = 0; i < 3; ++i) train.push_back(probe(10 * i));
        {
            TermList seq = train;  // seq = train + p, then seq += p four times
            for (int i = 0; i < 5; ++i) seq.push_back(probe(100 + i));
            EXPECT_EQ(&seq[0], &train[0]);
            TermList longer = seq;  // longer = seq + p
            longer.push_back(probe(200));
            TermList shorter = seq;  // the same length as seq: dropping seq keeps its terms
            EXPECT_EQ(Probe::alive, 9);
            longer = TermList();
            EXPECT_EQ(Probe::alive, 8);
            seq = TermList();
            EXPECT_EQ(Probe::alive, 8);
            EXPECT_EQ(starts(shorter), (std::vector<double>{-3, 7, 17, 97, 98, 99, 100, 101}));
        }
        EXPECT_EQ(Probe::alive, 3);
        TermList next = train;  // the freed slots are reused in place
        next.push_back(probe(300));
        EXPECT_EQ(&next[0], &train[0]);
        EXPECT_EQ(starts(next), (std::vector<double>{-3, 7, 17, 297}));
        EXPECT_EQ(starts(train), (std::vector<double>{-3, 7, 17}));
    }
    EXPECT_EQ(Probe::alive, 0);
}

TEST(TermList, AListDoubledOutOfAStoreItAloneHeldKeepsItsTerms) {
    // s += s where the store has no room: s moves to a store of its own, and
    // the old one, which no list holds any more, releases its slots.
    TermList s;
    s.reserve(3);
    for (int i = 0; i < 3; ++i) s.push_back(probe(10 * i));
    const EnvPtr* before = &s[0];
    s.append(s);
    EXPECT_NE(&s[0], before);
    EXPECT_EQ(starts(s), (std::vector<double>{-3, 7, 17, -3, 7, 17}));
    EXPECT_EQ(Probe::alive, 3);
    TermList moved = std::move(s);
    EXPECT_EQ(moved.size(), 6u);
    EXPECT_TRUE(s.empty());
    moved = TermList();
    EXPECT_EQ(Probe::alive, 0);
}

TEST(TermList, ConcurrentExtensionsOfOneListEachKeepTheirTerm) {
    TermList base;
    for (int i = 0; i < 3; ++i) base.push_back(pulse(i));
    constexpr int kThreads = 8;
    std::vector<TermList> results(kThreads);
    std::vector<EnvPtr> extra;
    for (int i = 0; i < kThreads; ++i) extra.push_back(pulse(100 + i));
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            TermList mine = base;
            for (int k = 0; k < 50; ++k) mine.push_back(extra[i]);
            results[i] = mine;
        });
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_EQ(results[i].size(), 53u);
        for (std::size_t k = 3; k < 53; ++k) EXPECT_EQ(results[i][k], extra[i]);
    }
}

TEST(HugePages, RegionsAreAlignedZeroedAndWorkWithoutAdvice) {
    for (bool advise : {true, false}) {
        void* p = detail::map_region(3 << 20, advise);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % detail::kHugePage, 0u);
        const auto* bytes = static_cast<const unsigned char*>(p);
        EXPECT_EQ(bytes[0], 0);
        EXPECT_EQ(bytes[(4 << 20) - 1], 0);  // rounded up to two huge pages
        std::memset(p, 1, 4 << 20);
        detail::unmap_region(p, 3 << 20);
    }
}

TEST(BulkAllocator, LargeVectorsReuseTheLastFreedBlockUpToTheCap) {
    [[maybe_unused]] const void* first;  // compared only with the module's own allocators
    {
        Samples<float> v(3u << 20, 1.0f);  // 12 MB
        first = v.data();
    }
    {
        Samples<float> w(2u << 20, 0.0f);  // 8 MB: fits the spare block
        EXPECT_EQ(w.data()[w.size() - 1], 0.0f);
#if !defined(VANDREL_PLAIN_HEAP)
        EXPECT_EQ(static_cast<const void*>(w.data()), first);
#endif
    }
#if !defined(VANDREL_PLAIN_HEAP)
    EXPECT_EQ(detail::kept_block_bytes(), 8u << 20);
    {
        Samples<float> huge(detail::kKeptBlockCap / sizeof(float) + 1, 2.0f);
        EXPECT_EQ(huge.back(), 2.0f);
    }
    // Freed, the block beyond the cap went back; the spare stays as it was.
    EXPECT_EQ(detail::kept_block_bytes(), 8u << 20);
#endif
}

TEST(ScratchArena, TablesShareOneRegionThatIsReusedOnceAllAreFreed) {
#if !defined(VANDREL_PLAIN_HEAP)
    using Table = std::vector<double, ScratchAllocator<double>>;
    const void* first;
    {
        Table a(10000, 1.0), b(10000, 2.0);  // 80 KB each: both from the region
        first = a.data();
        EXPECT_EQ(static_cast<const char*>(static_cast<const void*>(b.data())) -
                      static_cast<const char*>(first),
                  80000);
        {
            Table c(10000, 3.0);
            EXPECT_EQ(c.back(), 3.0);
        }
        Table d(10000, 4.0);  // b is still live: the region is not reused yet
        EXPECT_NE(static_cast<const void*>(d.data()), first);
        EXPECT_EQ(a.front() + b.front(), 3.0);
    }
    Table e(10000, 5.0);  // every table freed: handed out from the start again
    EXPECT_EQ(static_cast<const void*>(e.data()), first);
    Table big(400000, 6.0);  // 3.2 MB does not fit a region: bulk memory
    EXPECT_EQ(big.back(), 6.0);
    EXPECT_EQ(e.front(), 5.0);
#endif
}

namespace {
std::uintptr_t region_base(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) & ~(detail::kHugePage - 1);
}

// What a touch of memory the allocators have given back reports: the
// sanitized build's heap-use-after-free (a returned region is a heap block
// there), or the signal of an unmapped page.
[[maybe_unused]] const char* const kReturned =
#if defined(VANDREL_POISONED)
    "heap-use-after-free";
#else
    "";
#endif
}  // namespace

TEST(BlockPool, BlocksOfOneClassShareRegionsThatGoBackWhenEmpty) {
#if !defined(VANDREL_PLAIN_HEAP)
    const std::size_t in_use = detail::block_pool_regions() - detail::block_pool_spares();
    // The first blocks of a class with no region come from the heap.
    std::vector<void*> first;
    for (std::size_t i = 0; i < detail::kHeapFirstBlocks; ++i) first.push_back(detail::block_pool_allocate(200000));
    EXPECT_EQ(detail::block_pool_regions() - detail::block_pool_spares(), in_use);
    // Then 200,000-byte blocks (a window of 25,000 complex samples) go ten
    // to a region.
    std::vector<char*> blocks;
    for (int i = 0; i < 35; ++i) {
        blocks.push_back(static_cast<char*>(detail::block_pool_allocate(200000)));
        std::memset(blocks.back(), i, 200000);
    }
    std::map<std::uintptr_t, int> per_region;
    for (char* b : blocks) ++per_region[region_base(b)];
    EXPECT_EQ(per_region.size(), 4u);
    for (const auto& [base, count] : per_region) EXPECT_TRUE(count == 10 || count == 5);
    for (int i = 0; i < 35; ++i) EXPECT_EQ(blocks[i][199999], static_cast<char>(i));
    // A freed slot is the next one handed out in its class.
    char* freed = blocks[13];
    detail::block_pool_deallocate(freed, 200000);
    blocks[13] = static_cast<char*>(detail::block_pool_allocate(190000));
    EXPECT_EQ(blocks[13], freed);
    detail::block_pool_deallocate(blocks[13], 190000);
    blocks.erase(blocks.begin() + 13);
    for (char* b : blocks) detail::block_pool_deallocate(b, 200000);
    for (void* b : first) detail::block_pool_deallocate(b, 200000);
    EXPECT_EQ(detail::block_pool_regions() - detail::block_pool_spares(), in_use);
    EXPECT_LE(detail::block_pool_spares(), detail::kSpareRegions);
#endif
}

TEST(NodePool, ARegionGoesBackOnceAllItsNodesAreFree) {
#if !defined(VANDREL_PLAIN_HEAP) && !defined(VANDREL_POISONED)
    const std::size_t before = detail::pool_regions();
    // Three sizes of node, interleaved, over several regions.
    std::vector<std::pair<void*, std::size_t>> nodes;
    for (int i = 0; i < 150000; ++i) {
        const std::size_t bytes = 24 + 40 * (i % 3);
        nodes.emplace_back(detail::pool_allocate(bytes), bytes);
        std::memset(nodes.back().first, 1, bytes);
    }
    EXPECT_GE(detail::pool_regions(), before + 4);
    // Every other node freed: the regions stay, and the freed blocks are
    // reused before any new region is mapped.
    for (std::size_t i = 0; i < nodes.size(); i += 2) detail::pool_deallocate(nodes[i].first, nodes[i].second);
    const std::size_t half = detail::pool_regions();
    for (std::size_t i = 0; i < nodes.size(); i += 2) nodes[i].first = detail::pool_allocate(nodes[i].second);
    EXPECT_EQ(detail::pool_regions(), half);
    for (const auto& [p, bytes] : nodes) detail::pool_deallocate(p, bytes);
    EXPECT_LE(detail::pool_regions(), before + 1);  // at most one empty region kept
    EXPECT_LE(detail::pool_spares(), 1u);
#endif
}

// When a train's nodes go back in bulk, the block kept for the next decode
// goes back too: the program has let go of what it decoded.
TEST(NodePool, NodesGoingBackInBulkReleaseTheKeptBlock) {
#if !defined(VANDREL_PLAIN_HEAP) && !defined(VANDREL_POISONED)
    { Samples<float> kept(2u << 20, 1.0f); }  // 8 MB, kept once freed
    ASSERT_EQ(detail::kept_block_bytes(), 8u << 20);
    std::vector<void*> nodes;
    for (int i = 0; i < 200000; ++i) nodes.push_back(detail::pool_allocate(64));  // 12 MB of nodes
    EXPECT_EQ(detail::kept_block_bytes(), 8u << 20);
    for (void* p : nodes) detail::pool_deallocate(p, 64);
    EXPECT_EQ(detail::kept_block_bytes(), 0u);
#endif
}

// The sanitized build runs the allocators above as they are, with what they
// hold but have not handed out poisoned: a use after free inside them, or a
// write past what was asked for, is reported.
TEST(PoisonedAllocatorsDeathTest, TouchingFreedMemoryInsideThemIsReported) {
#if defined(VANDREL_POISONED)
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto touch = [](void* p, std::size_t at) { static_cast<volatile char*>(p)[at] = 1; };
    EXPECT_DEATH(
        {
            void* p = detail::pool_allocate(48);
            detail::pool_deallocate(p, 48);
            touch(p, 40);
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            void* p = detail::pool_allocate(44);
            detail::pool_deallocate(p, 44);
            detail::pool_deallocate(p, 44);
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            void* p = detail::bulk_allocate(3u << 20);
            detail::bulk_deallocate(p, 3u << 20);  // now the kept block
            touch(p, 12345);
        },
        "use-after-poison");
    EXPECT_DEATH(touch(detail::bulk_allocate(3u << 20), 3u << 20), "use-after-poison");
    // Medium blocks, once their class has a region.
    const auto medium = [] {
        for (std::size_t i = 0; i <= detail::kHeapFirstBlocks; ++i) detail::bulk_allocate(20000);
        return detail::bulk_allocate(20000);
    };
    EXPECT_DEATH(touch(medium(), 20000), "use-after-poison");
    EXPECT_DEATH(
        {
            void* p = medium();
            detail::bulk_deallocate(p, 20000);
            touch(p, 100);
        },
        "use-after-poison");
    EXPECT_DEATH(
        {
            void* p = detail::scratch_allocate(64u << 10);
            detail::scratch_deallocate(p, 64u << 10);
            touch(p, 100);
        },
        "use-after-poison");
    // A block that a kept one was trimmed to: its tail is not handed out.
    {
        void* p = detail::bulk_allocate(9u << 20);
        detail::bulk_deallocate(p, 9u << 20);
    }
    EXPECT_DEATH(touch(detail::bulk_allocate(3u << 20), 5u << 20), "use-after-poison");
#else
    GTEST_SKIP() << "needs the sanitized build";
#endif
}

// A region the allocators gave back is no longer ours: touching a block that
// lived there is reported (sanitized build) or faults (release build).
TEST(ReturnedRegionsDeathTest, TouchingABlockOfAReturnedRegionIsReported) {
#if defined(VANDREL_PLAIN_HEAP)
    GTEST_SKIP() << "the allocators hand every request to the heap";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto touch = [](void* p, std::size_t at) { static_cast<volatile char*>(p)[at] = 1; };
    // More regions emptied than are kept spare: the last one emptied is unmapped.
    EXPECT_DEATH(
        {
            std::vector<void*> blocks;
            for (int i = 0; i < 50; ++i) blocks.push_back(detail::block_pool_allocate(200000));
            for (void* b : blocks) detail::block_pool_deallocate(b, 200000);
            touch(blocks.back(), 100);
        },
        kReturned);
#if !defined(VANDREL_POISONED)
    EXPECT_DEATH(
        {
            std::vector<void*> nodes;
            for (int i = 0; i < 200000; ++i) nodes.push_back(detail::pool_allocate(48));
            for (void* n : nodes) detail::pool_deallocate(n, 48);
            touch(nodes.back(), 8);
        },
        kReturned);
#endif
#endif
}
