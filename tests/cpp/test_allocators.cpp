// Memory internals: the shared term lists of sums and the huge-page blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "composite/term_list.h"
#include "core/bulk_allocator.h"
#include "core/huge_pages.h"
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

TEST(BulkAllocator, LargeVectorsReuseTheLastFreedBlock) {
    [[maybe_unused]] const void* first;  // compared only without AddressSanitizer
    {
        Samples<float> v(3u << 20, 1.0f);  // 12 MB
        first = v.data();
    }
    Samples<float> w(2u << 20, 0.0f);  // 8 MB: fits the spare block
    EXPECT_EQ(w.data()[w.size() - 1], 0.0f);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(static_cast<const void*>(w.data()), first);
#endif
}

TEST(ScratchArena, TablesShareOneRegionThatIsReusedOnceAllAreFreed) {
#if !defined(__SANITIZE_ADDRESS__)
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
