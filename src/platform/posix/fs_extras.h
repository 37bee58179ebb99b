// The file-system services that Linux has its own calls for, with their
// plain POSIX stand-ins elsewhere: linux/fs_extras.cpp or posix/fs_extras.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/status.h"

// The open flag of a directory held only to name files in it: O_PATH on
// Linux (no right to read it needed), else O_RDONLY.
int directoryOnlyFlag();

// Whether dir lies on a file system whose links only the kernel can follow
// (Linux's /proc: /dev/stdout, /dev/fd/N, pipe:[…]). Never elsewhere.
bool holdsKernelLinks(int dir);

// Reserves the first `bytes` of an open file without writing them, where
// the file system (and the system) can. Gives ok, also where it cannot
// reserve, or kWriteError with the system's code (no room, a size limit;
// the file may have grown).
Status reserveBytes(int fd, std::uint64_t bytes);

// Opens a new regular file without a name in dir (O_TMPFILE), for reading
// and writing by this user alone. Gives its descriptor, or -1 with errno
// (EOPNOTSUPP where the system or the file system makes none: a named
// file is made then).
int openUnnamed(int dir);

// Gives the unnamed file fd the name `name` in dir, a name no file has
// (linkat through /proc/self/fd, which needs no privilege). Gives 0, or
// -1 with errno.
int nameUnnamed(int fd, int dir, const char* name);

// An exclusive lock on the whole of the open file fd, not waited for: an
// open file description lock on Linux (F_OFD_SETLK, which no other
// descriptor of the process can release), a record lock (F_SETLK)
// elsewhere. Gives 0, or -1 with errno (EAGAIN or EACCES: another
// process holds a lock on it).
int lockWhole(int fd);

// Whether the open file fd lies on a file system that keeps its files in
// memory alone (tmpfs on Linux); false elsewhere.
bool holdsFilesInMemory(int fd);

// Whether a run fills a regular file through mappings (platform/file_map.h):
// on Linux; the plain POSIX build keeps the writer.
bool fillsThroughMappingsHere();

// Starts writing bytes of fd from offset back to the disk without waiting
// for it (sync_file_range on Linux); POSIX has no such call, and the
// plain build does nothing.
void startWriteBackHere(int fd, std::uint64_t offset, std::uint64_t bytes);

// Makes the empty open file fd `bytes` long with room for all of it, for a
// fill through mappings: Linux reserves it with fallocate where that makes
// no pass over the pages (not on tmpfs); elsewhere, and where the file
// system has no reservation, the free room the file system reports is
// checked and the file extended with ftruncate (posix/file_map.h). Gives ok, or kWriteError
// with the system's code (ENOSPC when the free room falls short).
Status makeRoomForFill(int fd, std::uint64_t bytes);

// Asks for huge pages in a mapping, where the system takes the hint
// (Linux: madvise MADV_HUGEPAGE). A hint: a refusal changes nothing.
void hintHugePages(void* address, std::size_t bytes);
