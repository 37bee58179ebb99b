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
        if (!readAt(s.fd.get(), offset, st.window.get(), want).ok()) {
            stop = Stop::kReadFault;
            return nullptr;
        }
        st.windowStart = offset;
        st.windowBytes = want;
    }
    return st.window.get() + (offset - st.windowStart);
}

// The picture ends once the stream has left its last row, or filled it.
void settle(const BmpLayout& layout, RleStream& st) {
    const std::uint32_t height = std::uint32_t(layout.height);
    if (st.at.row >= height || (st.at.row == height - 1 && st.at.x >= std::uint32_t(layout.width))) {
        st.at.ended = true;
    }
}

// Whether place a comes after place b in the stream.
bool after(std::uint32_t rowA, std::uint32_t xA, std::uint32_t rowB, std::uint32_t xB) {
    return rowA > rowB || (rowA == rowB && xA > xB);
}

// Reads the next code at the stream's place and acts on it: a row's end,
// the picture's end or a move at once, a run by making it the run in
// progress.
Stop takeCode(const SourceFile& s, RleStream& st) {
    const BmpLayout& layout = s.layout;
    const std::uint32_t width = std::uint32_t(layout.width);
    Stop stop = Stop::kReached;
    const std::uint8_t* code = bytesAt(s, st, st.at.offset, 2, stop);
    if (code == nullptr) return stop;
    const unsigned count = code[0];
    const unsigned second = code[1];
    if (count != 0) {
        st.run = RleRun::kEncoded;
        st.left = std::min(count, width - st.at.x);
        st.value = std::uint8_t(second);
        st.nibble = 0;
        st.runEnd = st.at.offset + 2;
    } else if (second == 0) {
        st.at.offset += 2;
        ++st.at.row;
        st.at.x = 0;
    } else if (second == 1) {
        st.at.offset += 2;
        st.at.ended = true;
    } else if (second == 2) {
        const std::uint8_t* move = bytesAt(s, st, st.at.offset, 4, stop);
        if (move == nullptr) return stop;
        st.at.offset += 4;
        // Moves past the row's end or the picture's stop there (the row is
        // never past the last: the picture has ended before).
        st.at.x = std::min(st.at.x + move[2], width);
        st.at.row = std::min(st.at.row + move[3], std::uint32_t(layout.height));
    } else {
        const std::uint64_t dataBytes = layout.rleBits == 4 ? (second + 1) / 2 : second;
        // The indexes must all be in the file; a missing last padding byte
        // is only missed by the code that would follow it.
        if (st.at.offset + 2 + dataBytes > s.size) return Stop::kCut;
        st.run = RleRun::kAbsolute;
        st.left = std::min(second, width - st.at.x);
        st.nibble = 0;
        st.data = st.at.offset + 2;
        st.runEnd = st.data + dataBytes + (dataBytes & 1);
    }
    if (st.run != RleRun::kNone && st.left == 0) {
        // A run at the end of a full row paints nothing.
        st.run = RleRun::kNone;
        st.at.offset = st.runEnd;
    }
    settle(layout, st);
    return Stop::kReached;
}

// Paints the next k pixels of the run in progress (k up to st.left, all in
// the stream's row from its column): those from column `begin` on go to
// out, out[0] being column begin; out may be none.
Stop paintRun(const SourceFile& s, RleStream& st, std::uint32_t k, std::uint32_t begin, Pixel* out) {
    const Pixel* entry = s.palette.entry;
    const bool four = s.layout.rleBits == 4;
    const std::uint32_t x = st.at.x;
    const std::uint32_t last = x + k;  // behind the last pixel painted
    if (out != nullptr) {
        const std::uint32_t first = std::max(x, begin);
        Pixel* to = out + (first - begin);  // column first, then the next ones
        if (st.run == RleRun::kEncoded && !four) {
            std::fill(to, to + (last - first), entry[st.value]);
        } else if (st.run == RleRun::kEncoded) {
            const Pixel pair[2] = {entry[st.value >> 4], entry[st.value & 0x0F]};
            for (std::uint32_t p = first; p < last; ++p) *to++ = pair[(st.nibble + (p - x)) & 1];
        } else {
            Stop stop = Stop::kReached;
            const std::uint8_t* data = bytesAt(s, st, st.data, four ? (st.nibble + k + 1) / 2 : k, stop);
            if (data == nullptr) return stop;
            if (!four) {
                for (std::uint32_t p = first; p < last; ++p) *to++ = entry[data[p - x]];
            } else {
                for (std::uint32_t p = first; p < last; ++p) {
                    const std::uint32_t n = st.nibble + (p - x);
                    *to++ = entry[(n & 1) != 0 ? data[n / 2] & 0x0F : data[n / 2] >> 4];
                }
            }
        }
    }
    if (st.run == RleRun::kAbsolute) st.data += four ? (st.nibble + k) / 2 : k;
    st.nibble = std::uint8_t((st.nibble + k) & 1);
    st.at.x += k;
    st.left -= k;
    if (st.left == 0) {
        st.run = RleRun::kNone;
        st.at.offset = st.runEnd;
    }
    settle(s.layout, st);
    return Stop::kReached;
}

// Moves the stream on to file row `row`, column `end`, or to the picture's
// end: the pixels that its codes paint in that row from column begin up to
// end go to out (out[0] is column begin), the rest of out is left as it is.
// The stream must not be past (row, begin) already.
Stop moveTo(const SourceFile& s, RleStream& st, std::uint32_t row, std::uint32_t begin, std::uint32_t end, Pixel* out) {
    while (!st.at.ended && (st.at.row < row || (st.at.row == row && st.at.x < end))) {
        if (st.run == RleRun::kNone) {
            if (const Stop stop = takeCode(s, st); stop != Stop::kReached) return stop;
            continue;
        }
        const bool here = st.at.row == row;
        const std::uint32_t k = here ? std::min(st.left, end - st.at.x) : st.left;
        if (const Stop stop = paintRun(s, st, k, begin, here && st.at.x + k > begin ? out : nullptr);
            stop != Stop::kReached) {
            return stop;
        }
    }
    return Stop::kReached;
}

// Puts the stream at the latest place that is not past (row, x): where it
// is, or a place the scan kept.
void placeBefore(RleStream& st, std::uint32_t row, std::uint32_t x) {
    const RleCheckpoint* kept = checkpointsOf(st);
    std::uint32_t i = std::min(row / st.rowsPerCheckpoint, st.checkpointCount - 1);
    while (i > 0 && after(kept[i].row, kept[i].x, row, x)) --i;
    const RleCheckpoint& best = kept[i];
    const bool usable = !after(st.at.row, st.at.x, row, x) && !after(best.row, best.x, st.at.row, st.at.x);
    if (usable) return;
    st.at = best;
    st.run = RleRun::kNone;
    st.left = 0;
}

Status statusOf(Stop stop, const SourceFile& s, StatusKind cut) {
    if (stop == Stop::kCut) return fail(cut, s.name, s.size);
    return fail(StatusKind::kReadError, s.name);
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

    st.at = RleCheckpoint{source.layout.offBits, 0, 0, false};
    kept[0] = st.at;
    for (std::uint32_t i = 1; i < st.checkpointCount; ++i) {
        if (const Stop stop = moveTo(source, st, i * st.rowsPerCheckpoint, 0, 0, nullptr); stop != Stop::kReached) {
            return statusOf(stop, source, StatusKind::kAnyRleCut);
        }
        kept[i] = st.at;
    }
    if (const Stop stop = moveTo(source, st, height, 0, 0, nullptr); stop != Stop::kReached) {
        return statusOf(stop, source, StatusKind::kAnyRleCut);
    }
    st.at = kept[0];
    st.run = RleRun::kNone;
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
