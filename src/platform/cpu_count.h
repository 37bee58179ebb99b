// How many CPUs this process may use.
#pragma once

// The CPUs this process may run on: those of its affinity mask (so that
// taskset, cpusets and batch schedulers decide), lowered to the CPU quota
// of its control group (cgroup v2 cpu.max, or v1 cfs quota) rounded up,
// where the system has them; on Windows, to the CPU rate of its job
// object. At least 1.
unsigned availableCpus();

// The CPU quota of a cgroup v2 cpu.max line ("max 100000", "150000 100000"),
// rounded up, or 0 for no quota (or a line that says nothing it understands).
unsigned quotaOfCpuMax(const char* line);

// The smallest CPU quota on the way from the process's control groups up
// to their roots, or 0 for none. cgroupList is the file that lists the
// process's groups ("ID:CONTROLLERS:PATH" lines, /proc/self/cgroup), root
// the directory the hierarchies are mounted under (/sys/fs/cgroup): v2 at
// root and root/unified, v1 at root/CONTROLLERS.
unsigned cgroupCpuQuota(const char* cgroupList, const char* root);

// The CPUs a Windows job object's CPU rate gives: rate is in 1/100 of a
// percent of all `cpus` of the machine, rounded up to whole CPUs; 0 for no
// limit (a rate of 0, or of all of them).
unsigned cpusOfJobRate(unsigned rate, unsigned cpus);
