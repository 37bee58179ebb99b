// The arithmetic of a Windows job object's CPU rate: plain C++, tested on
// every system; windows/cpu_count.cpp asks the system for the rate.
#pragma once

// The CPUs a job object's CPU rate gives: rate is in 1/100 of a percent of
// all `cpus` of the machine, rounded up to whole CPUs; 0 for no limit (a
// rate of 0, or of all of them).
unsigned cpusOfJobRate(unsigned rate, unsigned cpus);
