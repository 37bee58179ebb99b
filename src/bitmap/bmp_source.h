// A source picture as a run reads it: checked once from its header and its
// size, then read band by band where its pixels lie.
//
// A regular file stays open from its check to the end of the run and is
// never reopened by name or mapped into memory. A source may instead be
// held whole in memory, and is then read from there: one that is not a
// regular file (a pipe, a FIFO, a terminal, a device), which can be read
// only once and from its start, one that a destination written in place
// is about to overwrite, and one given as bytes.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "bitmap/bmp_file.h"
#include "bitmap/bmp_layout.h"
#include "engine/unique_fd.h"

struct SourceFile {
    const char* name = nullptr;          // as given, for messages
    UniqueFd fd;                         // the open file; none when only held in memory
    struct stat st {};                   // of the open file: its device and inode
    std::uint32_t size = 0;              // bytes, as checked
    BmpLayout layout;
    Palette palette;
    FileBuffer held;                     // the whole file, once held in memory
    const std::uint8_t* bytes = nullptr; // the whole file in memory (held or lent), or none
};

// Opens the file at path, takes its size and tests it as readWholeFile
// does (its codes 11, 12, 13 and 16 and their messages). Gives 0 with the
// open file and its status, or the code.
int openForReading(const char* path, UniqueFd& fd, struct stat& st);

// Opens and checks a source: the file's size, its header (every message
// and silent refusal of the header test) and its colour table. Of a
// regular file it reads the header and the table, never the pixels.
// Anything else has no size to test: it is read to its end (or to one byte
// past 2 GiB - 1, refused as too large), the bytes read are its size, and
// the bytes of use to the header test and the decoders are held in memory
// (the rest is dropped as it comes); the file is closed. Gives 0, or 1
// after the message.
int openBmpSource(const char* path, SourceFile& source);

// A source whose file lies in memory (the bytes stay the caller's and must
// outlive the source), checked as openBmpSource checks a file.
int sourceFromMemory(const std::uint8_t* bytes, std::uint32_t size, const char* name, SourceFile& source);

// Reads the whole file of an open source into memory, so that it can be
// read after the file itself has been overwritten. Gives 0, or 1 after
// "'%s' read error.\n" or "Couldn't allocate memory.\n".
int holdSourceWhole(SourceFile& source);

// The n bytes of the source at offset, read into `into` (n bytes of room)
// unless the source is in memory. Gives where they are, or none when the
// file cannot be read or has become shorter.
const std::uint8_t* readSourceBytes(const SourceFile& source, std::uint64_t offset, std::size_t n,
                                    std::uint8_t* into);
