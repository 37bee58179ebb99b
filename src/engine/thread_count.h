// How many threads a run uses.
#pragma once

#include <cstdint>

// The most threads a run starts, the calling thread included: past it a
// result filled through mappings of its file gains nothing more on ext4
// and loses on tmpfs, where the file's page-cache lock sets the pace
// (docs/benchmarks.md; bench/e2e.sh measures it).
constexpr unsigned kThreadCap = 8;

// Results smaller than this are made on the calling thread alone: starting
// threads would cost more than they gain.
constexpr std::uint64_t kMinThreadedResult = std::uint64_t(4) << 20;

// The threads for a result of resultBytes on `cpus` available CPUs: the
// CPUs up to kThreadCap, or 1 for a small result.
unsigned threadsFor(std::uint64_t resultBytes, unsigned cpus);

// threadsFor this process's available CPUs (platform/cpu_count.h).
unsigned runThreads(std::uint64_t resultBytes);
