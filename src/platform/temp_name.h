// The names of the hidden temporary files a destination is written
// through (".rastrel-XXXXXX", six letters and digits), drawn the same way
// on every system: plain C++, which each system's destination code calls
// with what it knows of its process and its clocks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/status.h"

// The length of a temporary name, its NUL included: a status carries it
// whole (putShortName).
constexpr std::size_t kTempNameBytes = kShortNameBytes;

// A seed for the names, different in every process and every call: the
// time in seconds, the process's id, the address of the caller's name
// (which differs between calls in one process) and a fast clock's ticks.
std::uint64_t tempNameSeed(std::uint64_t seconds, std::uint64_t process, std::uint64_t address, std::uint64_t ticks);

// The next name into `name`, as mkstemp draws one; seed moves on, so that
// the next call gives another name (the one to try when this one exists).
void drawTempName(char (&name)[kTempNameBytes], std::uint64_t& seed);
