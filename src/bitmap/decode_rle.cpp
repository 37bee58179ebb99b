// The RLE8 and RLE4 stream of --any-bmp's reader: the scan of the check and
// the reads of the bands (bitmap/decode_rle.h).
#include "bitmap/decode_rle.h"

#include <algorithm>

#include "bitmap/bmp_source.h"

namespace {

// The window a file's stream is read through: far more than one code with
// its data (at most 2 + 255 + 1 bytes) needs.
constexpr std::size_t kWindowBytes = std::size_t(64) << 10;

// How a move of the stream stopped.
enum class Stop : std::uint8_t {
    kReached,    // at or past the place asked for, or at the picture's end
    kCut,        // the file ends before a code or its data does
    kReadFault,  // the file could not be read
};

RleCheckpoint* checkpointsOf(const RleStream& st) { return reinterpret_cast<RleCheckpoint*>(st.checkpoints.get()); }

// n bytes of the file at offset (n at most 260), or none: `stop` then says
// whether the file ends first or cannot be read.
const std::uint8_t* bytesAt(const SourceFile& s, RleStream& st, std::uint64_t offset, std::size_t n, Stop& stop) {
    if (offset + n > s.size) {
        stop = Stop::kCut;
        return nullptr;
    }
    if (s.bytes != nullptr) return s.bytes + offset;
    if (offset < st.windowStart || offset + n > st.windowStart + st.windowBytes) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(kWindowBytes, s.size - offset));
        st.windowBytes = 0;
        if (const Status read = readAt(s.fd.get(), offset, st.window.get(), want); !read.ok()) {
            st.readFault = read;
            stop = Stop::kReadFault;
            return nullptr;
        }
        st.windowStart = offset;
        st.windowBytes = want;
    }
    return st.window.get() + (offset - st.windowStart);
}

// What a move of the stream works with, besides the cursor: the source,
// its stream's window, and the picture's constants.
struct Reader {
    const SourceFile& s;
    RleStream& st;
    const Pixel* entry;
    std::uint32_t width;
    std::uint32_t height;
    bool four;
};

// A short run is painted as a block of this many pixels where the row has
// room for it: a fill of a fixed length, without the branch of a length
// that varies run by run. The codes that follow paint over the rest of the
// block, and where a code leaves pixels unpainted (a row's end, a move,
// the picture's end) they are given index 0 again first.
constexpr std::uint32_t kRunBlock = 32;

// The picture ends once the stream has left its last row, or filled it.
inline void settle(const Reader& r, RleCursor& c) {
    if (c.at.row >= r.height || (c.at.row == r.height - 1 && c.at.x >= r.width)) c.at.ended = true;
}

// Whether place a comes after place b in the stream.
bool after(std::uint32_t rowA, std::uint32_t xA, std::uint32_t rowB, std::uint32_t xB) {
    return rowA > rowB || (rowA == rowB && xA > xB);
}

// The pixels that blocks painted past the stream's column in the row being
// read (up to `dirty`), given index 0 again: out[0] is column begin.
inline void unpaint(const Reader& r, const RleCursor& c, std::uint32_t begin, Pixel* out, std::uint32_t& dirty) {
    if (dirty > c.at.x) std::fill(out + (c.at.x - begin), out + (dirty - begin), r.entry[0]);
    dirty = 0;
}

// Reads the next code at the stream's place and acts on it: a row's end,
// the picture's end or a move at once, a run by making it the run in
// progress. A code that leaves pixels unpainted first unpaints the blocks
// past the column (`dirty`, in the row being read, whose column begin is
// out[0]).
inline Stop takeCode(const Reader& r, RleCursor& c, std::uint32_t begin, Pixel* out, std::uint32_t& dirty) {
    Stop stop = Stop::kReached;
    const std::uint8_t* code = bytesAt(r.s, r.st, c.at.offset, 2, stop);
    if (code == nullptr) return stop;
    const unsigned count = code[0];
    const unsigned second = code[1];
    if (count == 0 && second <= 2) unpaint(r, c, begin, out, dirty);
    if (count != 0) {
        c.run = RleRun::kEncoded;
        c.left = std::min(count, r.width - c.at.x);
        c.value = std::uint8_t(second);
        c.nibble = 0;
        c.runEnd = c.at.offset + 2;
    } else if (second == 0) {
        c.at.offset += 2;
        ++c.at.row;
        c.at.x = 0;
    } else if (second == 1) {
        c.at.offset += 2;
        c.at.ended = true;
    } else if (second == 2) {
        const std::uint8_t* move = bytesAt(r.s, r.st, c.at.offset, 4, stop);
        if (move == nullptr) return stop;
        c.at.offset += 4;
        // Moves past the row's end or the picture's stop there (the row is
        // never past the last: the picture has ended before).
        c.at.x = std::min(c.at.x + move[2], r.width);
        c.at.row = std::min(c.at.row + move[3], r.height);
    } else {
        const std::uint64_t dataBytes = r.four ? (second + 1) / 2 : second;
        // The indexes must all be in the file; a missing last padding byte
        // is only missed by the code that would follow it.
        if (c.at.offset + 2 + dataBytes > r.s.size) return Stop::kCut;
        c.run = RleRun::kAbsolute;
        c.left = std::min(second, r.width - c.at.x);
        c.nibble = 0;
        c.data = c.at.offset + 2;
        c.runEnd = c.data + dataBytes + (dataBytes & 1);
    }
    if (c.run != RleRun::kNone && c.left == 0) {
        // A run at the end of a full row paints nothing.
        c.run = RleRun::kNone;
        c.at.offset = c.runEnd;
    }
    settle(r, c);
    return Stop::kReached;
}

// Paints the next k pixels of the run in progress (k up to c.left, all in
// the stream's row from its column): those from column `begin` on go to
// out, out[0] being column begin, and none at or past `end`; out may be
// none. A block painted past the run raises `dirty`.
inline Stop paintRun(const Reader& r, RleCursor& c, std::uint32_t k, std::uint32_t begin, std::uint32_t end, Pixel* out,
                     std::uint32_t& dirty) {
    const std::uint32_t x = c.at.x;
    const std::uint32_t last = x + k;  // behind the last pixel painted
    if (out != nullptr) {
        const std::uint32_t first = std::max(x, begin);
        Pixel* to = out + (first - begin);  // column first, then the next ones
        const std::uint32_t skip = first - x;  // the run's pixels before column begin
        // The block is painted where the run fits it and the row has room.
        const bool block = last - first <= kRunBlock && end - first >= kRunBlock;
        const std::uint32_t n = block ? kRunBlock : last - first;
        if (block) dirty = std::max(dirty, first + kRunBlock);
        if (c.run == RleRun::kEncoded && !r.four) {
            const Pixel p = r.entry[c.value];
            if (block) {
                for (std::uint32_t i = 0; i < kRunBlock; ++i) to[i] = p;
            } else {
                std::fill(to, to + n, p);
            }
        } else if (c.run == RleRun::kEncoded) {
            const Pixel pair[2] = {r.entry[c.value >> 4], r.entry[c.value & 0x0F]};
            const std::uint32_t phase = c.nibble + skip;
            for (std::uint32_t i = 0; i < n; ++i) to[i] = pair[(phase + i) & 1];
        } else {
            // The indexes the pixels need, and for a block those behind them
            // up to its end where the file has them (the next codes' bytes:
            // what they paint is painted over).
            const std::uint32_t nibbles = c.nibble + skip;  // of the run's data before the first pixel
            const std::uint64_t from = c.data + (r.four ? nibbles / 2 : skip);
            const std::uint32_t phase = r.four ? nibbles & 1 : 0;
            const std::size_t need = r.four ? (phase + (last - first) + 1) / 2 : last - first;
            const std::size_t blockBytes = r.four ? (phase + kRunBlock + 1) / 2 : kRunBlock;
            const bool wide = block && from + blockBytes <= r.s.size;
            Stop stop = Stop::kReached;
            const std::uint8_t* data = bytesAt(r.s, r.st, from, wide ? blockBytes : need, stop);
            if (data == nullptr) return stop;
            const std::uint32_t count = wide ? kRunBlock : last - first;
            if (!r.four) {
                for (std::uint32_t i = 0; i < count; ++i) to[i] = r.entry[data[i]];
            } else {
                for (std::uint32_t i = 0; i < count; ++i) {
                    const std::uint32_t m = phase + i;
                    to[i] = r.entry[(m & 1) != 0 ? data[m / 2] & 0x0F : data[m / 2] >> 4];
                }
            }
        }
    }
    if (c.run == RleRun::kAbsolute) c.data += r.four ? (c.nibble + k) / 2 : k;
    c.nibble = std::uint8_t((c.nibble + k) & 1);
    c.at.x += k;
    c.left -= k;
    if (c.left == 0) {
        c.run = RleRun::kNone;
        c.at.offset = c.runEnd;
    }
    settle(r, c);
    return Stop::kReached;
}

// Moves the stream on to file row `row`, column `end`, or to the picture's
// end: the pixels that its codes paint in that row from column begin up to
// end go to out (out[0] is column begin), the rest of out is left as it is.
// The stream must not be past (row, begin) already. The cursor is held in
// a local while it moves, apart from the pixels written.
Stop moveTo(const SourceFile& s, RleStream& st, std::uint32_t row, std::uint32_t begin, std::uint32_t end, Pixel* out) {
    const Reader r{s, st, s.palette.entry, std::uint32_t(s.layout.width), std::uint32_t(s.layout.height),
                   s.layout.rleBits == 4};
    RleCursor c = st.cursor;
    Stop stop = Stop::kReached;
    std::uint32_t dirty = 0;  // blocks may have painted the row up to this column
    while (!c.at.ended && (c.at.row < row || (c.at.row == row && c.at.x < end))) {
        if (c.run == RleRun::kNone) {
            stop = takeCode(r, c, begin, out, dirty);
        } else {
            const bool here = c.at.row == row;
            const std::uint32_t k = here ? std::min(c.left, end - c.at.x) : c.left;
            stop = paintRun(r, c, k, begin, end, here && c.at.x + k > begin ? out : nullptr, dirty);
        }
        if (stop != Stop::kReached) break;
    }
    // Every way out of the row being read (a row's end, a move, the
    // picture's end) unpainted its blocks first; a block never passes end.
    st.cursor = c;
    return stop;
}

// Puts the stream at the latest place that is not past (row, x): where it
// is, or a place the scan kept.
void placeBefore(RleStream& st, std::uint32_t row, std::uint32_t x) {
    const RleCheckpoint* kept = checkpointsOf(st);
    std::uint32_t i = std::min(row / st.rowsPerCheckpoint, st.checkpointCount - 1);
    while (i > 0 && after(kept[i].row, kept[i].x, row, x)) --i;
    const RleCheckpoint& best = kept[i];
    const RleCheckpoint& at = st.cursor.at;
    if (!after(at.row, at.x, row, x) && !after(best.row, best.x, at.row, at.x)) return;
    st.cursor = RleCursor{};
    st.cursor.at = best;
}

Status statusOf(Stop stop, const SourceFile& s, StatusKind cut) {
    if (stop == Stop::kCut) return fail(cut, s.name, s.size);
    // The system's code of the read that failed goes with it.
    return rewordAs(StatusKind::kReadError, s.name, s.rle.readFault);
}

}  // namespace

Status scanRleStream(SourceFile& source) {
    RleStream& st = source.rle;
    st = RleStream{};
    if (source.bytes == nullptr) {
        st.window = allocBytes(kWindowBytes);
        if (!st.window) return fail(StatusKind::kNoMemory);
    }
    const std::uint32_t height = std::uint32_t(source.layout.height);
    st.rowsPerCheckpoint = (height + kMostRleCheckpoints - 1) / kMostRleCheckpoints;
    st.checkpointCount = (height - 1) / st.rowsPerCheckpoint + 1;
    st.checkpoints = allocBytes(std::uint64_t(st.checkpointCount) * sizeof(RleCheckpoint));
    if (!st.checkpoints) return fail(StatusKind::kNoMemory);
    RleCheckpoint* kept = checkpointsOf(st);

    st.cursor.at = RleCheckpoint{source.layout.offBits, 0, 0, false};
    kept[0] = st.cursor.at;
    for (std::uint32_t i = 1; i < st.checkpointCount; ++i) {
        if (const Stop stop = moveTo(source, st, i * st.rowsPerCheckpoint, 0, 0, nullptr); stop != Stop::kReached) {
            return statusOf(stop, source, StatusKind::kAnyRleCut);
        }
        kept[i] = st.cursor.at;
    }
    if (const Stop stop = moveTo(source, st, height, 0, 0, nullptr); stop != Stop::kReached) {
        return statusOf(stop, source, StatusKind::kAnyRleCut);
    }
    st.cursor = RleCursor{};
    st.cursor.at = kept[0];
    return okStatus();
}

Status readRleRect(const SourceFile& source, const PixelRect& rect, Pixel* out) {
    RleStream& st = source.rle;
    const Pixel undefined = source.palette.entry[0];
    const std::size_t count = std::size_t(rect.count);
    const std::uint32_t begin = std::uint32_t(rect.x0);
    const std::uint32_t end = begin + std::uint32_t(rect.count);
    for (std::int32_t i = 0; i < rect.rows; ++i) {
        // The rectangle's rows in file order.
        const std::int32_t r = source.layout.topDown ? rect.rows - 1 - i : i;
        const std::uint32_t fileRow = std::uint32_t(source.layout.fileRowOf(rect.y0 + r));
        Pixel* row = out + std::size_t(r) * count;
        std::fill(row, row + count, undefined);
        placeBefore(st, fileRow, begin);
        if (const Stop stop = moveTo(source, st, fileRow, begin, end, row); stop != Stop::kReached) {
            return statusOf(stop, source, StatusKind::kReadError);
        }
    }
    return okStatus();
}
