// Whole reads and writes over the short counts and interruptions of the
// system calls.
#pragma once

#include <cstddef>
#include <cstdint>

// Reads n bytes at offset into `into`. Gives false on an error or when the
// file ends first.
bool readAt(int fd, std::uint64_t offset, void* into, std::size_t n);

// Writes n bytes at the file's position. Gives false on any error.
bool writeAll(int fd, const void* bytes, std::size_t n);
