// A control group's CPU quota, read out of the files the kernel writes:
// plain C++, tested on every system; linux/cpu_count.cpp looks up the
// process's own groups.
#pragma once

// The CPU quota of a cgroup v2 cpu.max line ("max 100000", "150000 100000"),
// rounded up, or 0 for no quota (or a line that says nothing it understands).
unsigned quotaOfCpuMax(const char* line);

// The smallest CPU quota on the way from the process's control groups up
// to their roots, or 0 for none. cgroupList is the file that lists the
// process's groups ("ID:CONTROLLERS:PATH" lines, /proc/self/cgroup), root
// the directory the hierarchies are mounted under (/sys/fs/cgroup): v2 at
// root and root/unified, v1 at root/CONTROLLERS.
unsigned cgroupCpuQuota(const char* cgroupList, const char* root);
