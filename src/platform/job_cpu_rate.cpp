// The arithmetic of a job object's CPU rate, plain C++ so that every
// system's tests check it (windows/cpu_count.cpp asks the system for the rate).
#include "platform/job_cpu_rate.h"

unsigned cpusOfJobRate(unsigned rate, unsigned cpus) {
    constexpr unsigned long long kWhole = 10000;  // 100 % in 1/100 of a percent
    if (rate == 0 || rate >= kWhole || cpus == 0) return 0;
    const unsigned long long share = (unsigned long long)rate * cpus;
    const unsigned long long n = share / kWhole + (share % kWhole != 0 ? 1 : 0);
    return n == 0 ? 1 : unsigned(n);
}
