// The CPUs of the process's affinity mask (of its processor group), lowered
// to the CPU rate of the job object it runs in.
#include <windows.h>

#include <algorithm>

#include "platform/cpu_count.h"
#include "platform/job_cpu_rate.h"

namespace {

// The flag of a rate given as a minimum and a maximum (Windows 10), whose
// maximum is the high half of the rate's word.
constexpr DWORD kMinMaxRate = 0x10;

unsigned bitsOf(DWORD_PTR mask) {
    unsigned n = 0;
    for (; mask != 0; mask &= mask - 1) ++n;
    return n;
}

// The cap of the job's CPU rate, in CPUs of the whole machine; 0 for none.
unsigned jobCpuCap(unsigned machineCpus) {
    JOBOBJECT_CPU_RATE_CONTROL_INFORMATION rate {};
    DWORD got = 0;
    // No handle: the job of this process, if any.
    if (!QueryInformationJobObject(nullptr, JobObjectCpuRateControlInformation, &rate, sizeof rate, &got)) return 0;
    if ((rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_ENABLE) == 0) return 0;
    if ((rate.ControlFlags & JOB_OBJECT_CPU_RATE_CONTROL_WEIGHT_BASED) != 0) return 0;  // a share, no cap
    const unsigned value = (rate.ControlFlags & kMinMaxRate) != 0 ? unsigned(rate.CpuRate >> 16) : unsigned(rate.CpuRate);
    return cpusOfJobRate(value, machineCpus);
}

}  // namespace

unsigned availableCpus() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    unsigned cpus = 1;
    unsigned machine = 1;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) {
        cpus = std::max(bitsOf(process), 1u);
        machine = std::max(bitsOf(system), 1u);
    }
    const unsigned cap = jobCpuCap(machine);
    if (cap != 0) cpus = std::min(cpus, cap);
    return std::max(cpus, 1u);
}
