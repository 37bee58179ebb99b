// How many CPUs this process may use.
#pragma once

// The CPUs this process may run on: those of its affinity mask (so that
// taskset, cpusets and batch schedulers decide), lowered to the CPU quota
// of its control group (cgroup v2 cpu.max, or v1 cfs quota) rounded up,
// where the system has them (platform/cgroup_quota.h); on Windows, to the
// CPU rate of its job object (platform/job_cpu_rate.h). At least 1.
unsigned availableCpus();
