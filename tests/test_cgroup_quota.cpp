// The CPU quota read out of a control-group hierarchy, walked from the
// process's group up to the root, in a fake hierarchy built here; and the
// threads a result of a size gets on a number of CPUs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "engine/thread_count.h"
#include "platform/cgroup_quota.h"
#include "support/run_program.h"

namespace {

// A directory tree under a TempDir: every file written makes its folders.
struct FakeHierarchy {
    TempDir dir;
    std::string root() const { return dir.file("cgroup"); }
    void put(const std::string& relative, const std::string& text) const {
        std::string path = root();
        mkdir(path.c_str(), 0755);
        std::size_t start = 0;
        for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', start)) {
            path = root() + "/" + relative.substr(0, slash);
            mkdir(path.c_str(), 0755);
            start = slash + 1;
        }
        writeFile(root() + "/" + relative, Bytes(text.begin(), text.end()));
    }
    std::string list(const std::string& text) const {
        const std::string path = dir.file("self-cgroup");
        writeFile(path, Bytes(text.begin(), text.end()));
        return path;
    }
    unsigned quota(const std::string& listText) const {
        return cgroupCpuQuota(list(listText).c_str(), root().c_str());
    }
};

TEST(CgroupQuota, TheSmallestQuotaFromTheGroupUpToTheRootCounts) {
    FakeHierarchy h;
    h.put("cpu.max", "max 100000\n");
    h.put("user.slice/cpu.max", "600000 100000\n");
    h.put("user.slice/job/cpu.max", "max 100000\n");
    h.put("user.slice/job/step/cpu.max", "250000 100000\n");
    // The group itself: 2.5 CPUs, rounded up; its parent's 6 is larger.
    EXPECT_EQ(h.quota("0::/user.slice/job/step\n"), 3u);
    // A group without a quota of its own takes its parent's.
    EXPECT_EQ(h.quota("0::/user.slice/job\n"), 6u);
    // A quota higher up is tighter than the group's.
    h.put("user.slice/cpu.max", "150000 100000\n");
    EXPECT_EQ(h.quota("0::/user.slice/job/step\n"), 2u);
    // The root, and no quota anywhere.
    EXPECT_EQ(h.quota("0::/\n"), 0u);
    EXPECT_EQ(h.quota("0::/elsewhere/deep\n"), 0u);
}

TEST(CgroupQuota, TheUnifiedHierarchyBesideVersion1Controllers) {
    FakeHierarchy h;
    h.put("unified/app/cpu.max", "120000 100000\n");
    EXPECT_EQ(h.quota("1:memory:/app\n0::/app\n"), 2u);
}

TEST(CgroupQuota, Version1CfsQuotaOfTheCpuController) {
    FakeHierarchy h;
    h.put("cpu,cpuacct/batch/cpu.cfs_quota_us", "350000\n");
    h.put("cpu,cpuacct/batch/cpu.cfs_period_us", "100000\n");
    h.put("cpu,cpuacct/batch/sub/cpu.cfs_quota_us", "-1\n");
    h.put("cpu,cpuacct/batch/sub/cpu.cfs_period_us", "100000\n");
    // -1 is no quota: the parent's 3.5 CPUs count, rounded up.
    EXPECT_EQ(h.quota("4:cpu,cpuacct:/batch/sub\n"), 4u);
    // The controller is named among others, in any place of the list.
    h.put("cpuacct,cpu/batch/cpu.cfs_quota_us", "100000\n");
    h.put("cpuacct,cpu/batch/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(h.quota("4:cpuacct,cpu:/batch\n"), 1u);
    // Lines of other controllers, of cpuset (not cpu) and without a path say nothing.
    h.put("cpuset/batch/cpu.cfs_quota_us", "100000\n");
    h.put("cpuset/batch/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(h.quota("5:cpuset:/batch\n3:memory:/batch\nbroken line\n"), 0u);
    // A period of 0 is no quota.
    h.put("cpu/odd/cpu.cfs_quota_us", "100000\n");
    h.put("cpu/odd/cpu.cfs_period_us", "0\n");
    EXPECT_EQ(h.quota("2:cpu:/odd\n"), 0u);
}

TEST(CgroupQuota, NoListOfGroupsIsNoQuota) {
    FakeHierarchy h;
    h.put("cpu.max", "100000 100000\n");
    EXPECT_EQ(cgroupCpuQuota(h.dir.file("missing").c_str(), h.root().c_str()), 0u);
}

TEST(ThreadCount, ThreadsForAResultOnSomeCpus) {
    struct Case {
        std::uint64_t bytes;
        unsigned cpus;
        unsigned threads;
    };
    const std::uint64_t mib = std::uint64_t(1) << 20;
    // One thread per MiB of the result at most: 4 at 4 MiB, the cap from kThreadCap MiB on.
    const Case cases[] = {
        {0, 8, 1},          {4 * mib - 1, 8, 1}, {4 * mib, 1, 1},   {4 * mib, 2, 2},
        {4 * mib, 3, 3},    {4 * mib, 4, 4},     {4 * mib, 15, 4},  {5 * mib - 1, 15, 4},
        {5 * mib, 15, 5},   {kThreadCap * mib - 1, 15, kThreadCap - 1},
        {kThreadCap * mib, kThreadCap - 1, kThreadCap - 1},      {kThreadCap * mib, kThreadCap, kThreadCap},
        {kThreadCap * mib, 15, kThreadCap},      {std::uint64_t(1) << 40, 64, kThreadCap},
        {256 * mib, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(threadsFor(c.bytes, c.cpus), c.threads) << c.bytes << " bytes on " << c.cpus << " CPUs";
    }
}

}  // namespace
