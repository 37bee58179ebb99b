// How many threads a run takes: the CPU quota of a cgroup's cpu.max line,
// and the CPUs of the affinity mask, which taskset and batch schedulers set.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/thread_count.h"
#include "platform/cgroup_quota.h"
#include "platform/cpu_count.h"
#include "platform/job_cpu_rate.h"
#include "support/platform_capabilities.h"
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

// A Windows job object's CPU rate is in 1/100 of a percent of every CPU of
// the machine; a part of a CPU counts as one.
TEST(ThreadCount, AJobsCpuRateIsRoundedUpToWholeCpus) {
    struct Case {
        unsigned rate;
        unsigned machineCpus;
        unsigned cpus;
    };
    const Case cases[] = {
        {0, 16, 0},       // no rate: no limit
        {10000, 16, 0},   // all of them
        {20000, 16, 0},
        {5000, 16, 8},    // half
        {5001, 16, 9},    // a little more than half
        {1, 16, 1},       // the least there is still gets a CPU
        {625, 16, 1},     // exactly one
        {626, 16, 2},
        {2500, 3, 1},     // three quarters of a CPU
        {9999, 1, 1},
        {3333, 64, 22},   // 21.33
        {5000, 0, 0},     // no CPUs known: nothing to cut
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cpusOfJobRate(c.rate, c.machineCpus), c.cpus) << c.rate << " of " << c.machineCpus;
    }
}

// A child pinned to the first N CPUs of the test's mask finds N CPUs, and
// a result of 4 MiB takes one thread per CPU, up to 4 (one per MiB), a large
// one up to kThreadCap; one just below
// 4 MiB, and every result on one CPU, takes the calling thread alone. A
// CPU quota of the test's control group would lower the counts of more
// than one CPU: those are then left out.
TEST(ThreadCount, TheAffinityMaskSetsTheThreadsUpToTheCap) {
    if (!kPlatform.affinityMask) GTEST_SKIP() << "this build counts every CPU on line: no affinity mask or quota";
    const bool quota = cpuQuotaIsSet();
    const std::uint64_t fourMiB = std::uint64_t(4) << 20;
    struct Row {
        std::size_t pinned;
        unsigned atFour;  // threads for a result of 4 MiB: one per MiB at most
        unsigned large;   // threads for a result of 1 TiB
    };
    const Row rows[] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 4, 5}, {kThreadCap - 1, 4, kThreadCap - 1},
                        {kThreadCap, 4, kThreadCap}, {kThreadCap + 1, 4, kThreadCap}, {2 * kThreadCap, 4, kThreadCap}};
    const std::vector<int> cpus = allowedCpus();
    ASSERT_FALSE(cpus.empty());
    for (const Row& row : rows) {
        if (row.pinned > cpus.size() || (quota && row.pinned > 1)) continue;
        SCOPED_TRACE(testing::Message() << row.pinned << " CPUs");
        const std::vector<int> first(cpus.begin(), cpus.begin() + std::ptrdiff_t(row.pinned));
        for (const std::uint64_t bytes : {fourMiB, std::uint64_t(1) << 40}) {
            const PinnedCounts large = countsWhenPinned(first, bytes);
            ASSERT_TRUE(large.ran);
            EXPECT_EQ(large.cpus, unsigned(row.pinned));
            EXPECT_EQ(large.threads, bytes == fourMiB ? row.atFour : row.large) << bytes << " bytes";
        }
        const PinnedCounts small = countsWhenPinned(first, fourMiB - 1);
        ASSERT_TRUE(small.ran);
        EXPECT_EQ(small.threads, 1u);
    }
    if (quota) GTEST_SKIP() << "a CPU quota lowers the counts of this process's control group";
    // Unpinned: the test's whole mask.
    EXPECT_EQ(availableCpus(), unsigned(cpus.size()));
    EXPECT_EQ(runThreads(std::uint64_t(1) << 40), cpus.size() < kThreadCap ? unsigned(cpus.size()) : kThreadCap);
    EXPECT_EQ(runThreads(fourMiB - 1), 1u);
}

}  // namespace
