// RLE8 and RLE4 pixels, as --any-bmp's reader reads them: a stream of
// codes from the pixel offset, read in one pass in file order.
//
// The codes: a count n > 0 and a byte paint n pixels of that byte's index
// (RLE4: its two half bytes in turn, the high one first); 0 0 ends the row,
// 0 1 ends the picture, 0 2 dx dy moves dx pixels right and dy rows on in
// the file, and 0 n (n >= 3) is followed by n indexes (RLE4: half bytes),
// padded to a whole number of 16-bit words. A run that passes the end of
// its row is cut there. Pixels that no code paints (skipped by a move, the
// rest of a row that ended early, the rows after the end of the picture)
// take colour-table index 0, as Pillow gives them.
//
// The check scans the stream once, code by code, without painting: a
// stream that the file's end cuts before its end-of-picture code (or
// before its last row is full) is refused then, before anything is
// written, as a file shorter than its rows is. The scan also keeps the
// stream's place at the start of every few rows, from which a read that
// goes back (the rows of a top-down file come last in the result's order)
// starts again instead of from the stream's start.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/block.h"
#include "core/pixel.h"
#include "core/status.h"

struct SourceFile;

// A place between two codes: the next code's offset in the file and the
// pixel it paints first.
struct RleCheckpoint {
    std::uint64_t offset = 0;
    std::uint32_t row = 0;  // file row, 0 the first in the file
    std::uint32_t x = 0;    // column, at most the width
    bool ended = false;     // the picture ended here: no code is read again
};

enum class RleRun : std::uint8_t { kNone, kEncoded, kAbsolute };

// Where a stream is: its place and the run being painted, when one is.
struct RleCursor {
    RleCheckpoint at;           // mid-run, the run's next pixel
    RleRun run = RleRun::kNone;
    std::uint32_t left = 0;     // its pixels still to come
    std::uint8_t value = 0;     // of an encoded run: its byte
    std::uint8_t nibble = 0;    // RLE4: 1 when the next pixel is a low half byte
    std::uint64_t data = 0;     // of an absolute run: the offset of its next byte
    std::uint64_t runEnd = 0;   // the offset behind the run, its padding included
};

// The state of a source's stream, which each read moves on.
struct RleStream {
    RleCursor cursor;

    // Of a source read from its file: a window of the stream's bytes.
    ByteBlock window;
    std::uint64_t windowStart = 0;
    std::size_t windowBytes = 0;
    Status readFault;  // of the last read of the window that failed

    // The places the scan kept: the first at the stream's start, then one
    // at the first code at or past file row k * rowsPerCheckpoint.
    ByteBlock checkpoints;
    std::uint32_t checkpointCount = 0;
    std::uint32_t rowsPerCheckpoint = 1;
};

// The most places the scan keeps: their memory stays below 400 KiB, and a
// read that goes back decodes fewer rows than a band of the result holds.
constexpr std::uint32_t kMostRleCheckpoints = 16384;

// The scan of the check, on a source whose layout is an RLE stream: gives
// ok with the stream at its start, kAnyRleCut when the file ends first,
// kReadError (named by the source) when it cannot be read, or kNoMemory.
Status scanRleStream(SourceFile& source);

// Reads a rectangle of an RLE source into rows of rect.count pixels, image
// row rect.y0 first, by moving its stream on to the rectangle's rows in
// file order (back to the nearest place kept by the scan first, where the
// stream is already past them). Not for two threads at once. Gives ok, or
// kReadError (named by the source) when the file cannot be read or has
// become shorter.
Status readRleRect(const SourceFile& source, const PixelRect& rect, Pixel* out);
