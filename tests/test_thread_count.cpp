// How many threads a run takes: the CPU quota of a cgroup's cpu.max line,
// and the CPUs of the affinity mask, which taskset and batch schedulers set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/thread_count.h"
#include "platform/cpu_count.h"
#include "platform/capabilities.h"
#include "support/cpus.h"

namespace {

TEST(ThreadCount, QuotaOfACpuMaxLineIsRoundedUp) {
    struct Case {
        const char* line;
        unsigned quota;
    };
    const Case cases[] = {
        {"max 100000", 0},
        {"150000 100000", 2},
        {"100000 100000", 1},
        {"50000 100000", 1},
        {"1 100000", 1},
        {"250000 100000", 3},
        {"200000 100000", 2},
        {"1500000 100000", 15},
        {"150000 100000\n", 2},
        {"", 0},
        {"garbage", 0},
        {"max", 0},
        {"100000", 0},
        {"0 100000", 0},
        {"100000 0", 0},
        {"-100000 100000", 0},
        {"100000 -100000", 0},
        // More CPUs than a count can hold: no limit at all, never a small one.
        {"4294967297000 1000", 0},
        {"17592186044415 1000", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(quotaOfCpuMax(c.line), c.quota) << '"' << c.line << '"';
}

TEST(ThreadCount, OneAllowedCpuMeansTheCallingThreadAlone) {
    if (!kPlatform.affinityMask) GTEST_SKIP() << "this build counts every CPU on line: no affinity mask or quota";
    const std::vector<int> cpus = allowedCpus();
    ASSERT_FALSE(cpus.empty());
    const PinnedCounts one = countsWhenPinned({cpus[0]}, std::uint64_t(1) << 30);
    ASSERT_TRUE(one.ran);
    EXPECT_EQ(one.cpus, 1u);
    EXPECT_EQ(one.threads, 1u);
}

TEST(ThreadCount, TheAffinityMaskSetsTheThreadsOfALargePicture) {
    if (!kPlatform.affinityMask) GTEST_SKIP() << "this build counts every CPU on line: no affinity mask or quota";
    const std::vector<int> cpus = allowedCpus();
    // A quota below 2 CPUs would lower every count below.
    if (cpus.size() < 2 || availableCpus() < 2) GTEST_SKIP() << "fewer than 2 CPUs for this process";
    const PinnedCounts two = countsWhenPinned({cpus[0], cpus[1]}, kMinThreadedResult);
    ASSERT_TRUE(two.ran);
    EXPECT_EQ(two.cpus, 2u);
    EXPECT_EQ(two.threads, 2u);
    // A small picture is made on the calling thread, however many CPUs there are.
    const PinnedCounts small = countsWhenPinned({cpus[0], cpus[1]}, kMinThreadedResult - 1);
    ASSERT_TRUE(small.ran);
    EXPECT_EQ(small.threads, 1u);
    EXPECT_EQ(runThreads(kMinThreadedResult - 1), 1u);
    // Past the cap more CPUs give no more threads.
    EXPECT_EQ(runThreads(std::uint64_t(1) << 40), std::min(availableCpus(), kThreadCap));
    EXPECT_LE(availableCpus(), unsigned(cpus.size()));
}

}  // namespace
