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

#include <cstddef>
#include <cstdint>

#include "bitmap/bmp_any.h"
#include "bitmap/bmp_layout.h"
#include "bitmap/decode_rle.h"
#include "core/block.h"
#include "core/pixel.h"
#include "core/status.h"
#include "platform/file_io.h"

// Sizes are signed 32-bit counts, so a file must stay below 2 GiB.
constexpr std::int64_t kMaxFileSize = 2147483647;

struct SourceFile {
    const char* name = nullptr;          // as given, for messages
    UniqueFile fd;                       // the open file; none when only held in memory
    FileId id;                           // which file it is
    std::uint32_t size = 0;              // bytes, as checked
    BmpLayout layout;
    Palette palette;
    ByteBlock held;                      // the whole file, once held in memory
    const std::uint8_t* bytes = nullptr; // the whole file in memory (held or lent), or none
    BmpReader readBy = BmpReader::kPlain;  // the reader that took it: kAny where only --any-bmp's does
    ByteBlock wordPixels;                // of a 16-bit bit-field source: palette.wordPixels
    // An RLE source's stream (layout.rleBits): the one thing a read moves on.
    mutable RleStream rle;
};

// Whether a source's bands must be read one after another in file order,
// on one thread: an RLE stream.
inline bool readsInFileOrder(const SourceFile& source) { return source.layout.rleBits != 0; }

// The size tests of a file named path: kTooLarge above 2 GiB - 1, kTooSmall
// at 54 bytes or fewer. Tested on the whole 64-bit size, so that a file of
// 4 GiB + 10 bytes is never taken for a 10-byte one.
Status checkFileSize(const char* path, std::int64_t size);

// Opens and checks a source: the file's size, its header (every refusal
// of the header test) and its colour table. Of a regular file it reads the
// header and the table, never the pixels. Anything else has no size to
// test: it is read to its end (or to one byte past 2 GiB - 1, refused as
// too large), the bytes read are its size, and the bytes of use to the
// header test and the decoders are held in memory (the rest is dropped as
// it comes); the file is closed. Every status is named path.
//
// With BmpReader::kAny a file the plain reader refuses is tried again by
// --any-bmp's reader (bitmap/bmp_any.h), whose refusals all have messages;
// a file of 26 bytes or more is then tested, and an RLE stream is scanned
// to its end (decode_rle.h), a pipe's held whole.
Status openBmpSource(const char* path, SourceFile& source, BmpReader reader = BmpReader::kPlain);

// A source whose file lies in memory (the bytes stay the caller's and must
// outlive the source), checked as openBmpSource checks a file; a source
// read whole from a pipe is checked through it.
Status sourceFromMemory(const std::uint8_t* bytes, std::uint32_t size, const char* name, SourceFile& source,
                        BmpReader reader = BmpReader::kPlain);

// Reads the whole file of an open source into memory, so that it can be
// read after the file itself has been overwritten. Gives ok, kReadError or
// kNoMemory.
Status holdSourceWhole(SourceFile& source);

// The room a reader of rectangles of at most `rows` whole rows, or of
// pieces of one row of at most `pixels` (pixels < width), needs for the
// source's bytes: 0 for a source in memory, which is read from there.
std::uint64_t readRoom(const SourceFile& source, std::int32_t rows, std::int32_t pixels);

// Reads and decodes a rectangle of the source into rows of rect.count
// pixels, image row rect.y0 first; `room` holds readRoom bytes. Gives ok,
// or kReadError (named by the source) when the file cannot be read or has
// become shorter. The rectangles of a source that readsInFileOrder are
// read fastest in the order of a run's bands, and never on two threads
// at once.
Status readRect(const SourceFile& source, const PixelRect& rect, std::uint8_t* room, Pixel* out);
