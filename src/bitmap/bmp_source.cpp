#include "bitmap/bmp_source.h"

#include <algorithm>
#include <cstdlib>

#include "bitmap/bmp_format.h"
#include "bitmap/decode_any.h"
#include "core/pixel_bytes.h"

namespace {

// The header and the colour table that the decoders use: the table ends
// at most 256 entries behind the header.
constexpr std::size_t kMaxHead = bmp::kHeaderSize + 256 * bmp::kLutEntrySize;

Status noMemory() { return fail(StatusKind::kNoMemory); }

// Checks the header and takes the layout and the palette from `head`,
// which holds the first bytes of the file up to the end of its table.
Status acceptHead(const std::uint8_t* head, SourceFile& source) {
    if (const Status accepted = acceptBmpHeader(head, source.size, source.layout);
        !accepted.ok()) {
        return about(accepted, source.name);
    }
    fillPalette(source.layout, head + bmp::kLutOffset, source.palette);
    return okStatus();
}

// --any-bmp: the plain reader's test, and where it refuses, the test of
// --any-bmp's reader (whose refusal is the one given), then the scan of an
// RLE stream. `head` holds the first headBytes bytes of the file: the
// smaller of its size and bmp::kAnyHeadBytes.
Status acceptAnyHead(const std::uint8_t* head, std::size_t headBytes, SourceFile& source) {
    if (source.size > bmp::kHeaderSize && acceptBmpHeader(head, source.size, source.layout).ok()) {
        fillPalette(source.layout, head + bmp::kLutOffset, source.palette);
        source.readBy = BmpReader::kPlain;
        return okStatus();
    }
    const Status accepted = acceptAnyBmpHeader(head, headBytes, source.size, source.layout, source.palette);
    if (!accepted.ok()) return about(accepted, source.name);
    source.readBy = BmpReader::kAny;
    if (source.layout.decode == decodeFields16) {
        source.wordPixels = wordPixelTable(source.palette);
        if (!source.wordPixels) return fail(StatusKind::kNoMemory);
        source.palette.wordPixels = reinterpret_cast<const Pixel*>(source.wordPixels.get());
    }
    return source.layout.rleBits != 0 ? scanRleStream(source) : okStatus();
}

// checkFileSize of the reader: --any-bmp's takes files down to 26 bytes.
Status checkSize(const char* path, std::int64_t size, BmpReader reader) {
    if (reader == BmpReader::kPlain || size > kMaxFileSize) return checkFileSize(path, size);
    if (size < std::int64_t(bmp::kAnyMinFileSize)) return fail(StatusKind::kTooSmall, path, size);
    return okStatus();
}

// How many of the first bytes of a file with this header are of use: up
// to its last pixel byte, and at least its colour table, when the header
// describes a picture that a file below 2 GiB can hold; else the header
// alone. The header check needs no more than its 54 bytes and the size.
// With --any-bmp, also what its reader needs (the whole of an RLE file).
std::uint64_t usefulBytes(const std::uint8_t* header, BmpReader reader) {
    const bmp::BmpHeader h = bmp::parseBmpHeader(header);
    const std::uint64_t need = neededFileSize(h);
    const std::uint64_t plain = need == 0 || need > std::uint64_t(kMaxFileSize)
                                    ? bmp::kHeaderSize
                                    : std::max<std::uint64_t>(need, bmp::kLutOffset + paletteBytes(h));
    if (reader == BmpReader::kPlain) return plain;
    return std::max(plain, anyUsefulBytes(header, std::uint64_t(kMaxFileSize) + 1));
}

// Reads a source that has no size of its own (a pipe, a FIFO, a terminal,
// a device) to its end, or until one byte past the largest size has come.
// Its byte count is its size; of its bytes only the useful ones are held,
// in a block that grows as they arrive, and the rest is counted and
// dropped.
Status readToEnd(SourceFile& source, BmpReader reader) {
    constexpr std::size_t kFirstBlock = 64 * 1024;
    constexpr std::size_t kDropBlock = 256 * 1024;
    ByteBlock held = allocBytes(bmp::kHeaderSize);
    ByteBlock drop;
    if (!held) return noMemory();
    std::size_t capacity = bmp::kHeaderSize;
    std::size_t have = 0;                     // bytes held
    std::uint64_t count = 0;                  // bytes read
    std::uint64_t useful = bmp::kHeaderSize;  // known once the header is in
    bool headerIn = false;
    const std::uint64_t limit = std::uint64_t(kMaxFileSize) + 1;
    while (count < limit) {
        const bool holding = have < useful;
        std::uint8_t* into = nullptr;
        std::size_t room = 0;
        if (holding) {
            if (have == capacity) {
                const std::size_t grown =
                    std::size_t(std::min<std::uint64_t>(useful, std::max(2 * capacity, kFirstBlock)));
                auto* block = static_cast<std::uint8_t*>(std::realloc(held.get(), grown));
                if (block == nullptr) return noMemory();
                (void)held.release();
                held.reset(block);
                capacity = grown;
            }
            into = held.get() + have;
            room = std::size_t(std::min<std::uint64_t>(capacity - have, useful - have));
        } else {
            if (!drop) {
                drop = allocBytes(kDropBlock);
                if (!drop) return noMemory();
            }
            into = drop.get();
            room = kDropBlock;
        }
        room = std::size_t(std::min<std::uint64_t>(room, limit - count));
        std::size_t got = 0;
        if (const Status read = readSome(source.fd.get(), into, room, got); !read.ok()) return about(read, source.name);
        if (got == 0) break;
        count += std::uint64_t(got);
        if (holding) {
            have += got;
            if (!headerIn && have == bmp::kHeaderSize) {
                headerIn = true;
                useful = usefulBytes(held.get(), reader);
            }
        }
    }
    // All that came from it is in: the file is done with, whatever follows.
    source.fd.reset();
    if (const Status sized = checkSize(source.name, std::int64_t(count), reader); !sized.ok()) return sized;
    source.size = std::uint32_t(count);
    source.held = std::move(held);
    source.bytes = source.held.get();
    return okStatus();
}

}  // namespace

Status checkFileSize(const char* path, std::int64_t size) {
    if (size > kMaxFileSize) return fail(StatusKind::kTooLarge, path, size);
    if (size <= std::int64_t(bmp::kHeaderSize)) return fail(StatusKind::kTooSmall, path, size);
    return okStatus();
}

Status openBmpSource(const char* path, SourceFile& source, BmpReader reader) {
    source.name = path;
    FileInfo info;
    if (const Status opened = openForReading(path, source.fd, info); !opened.ok()) return opened;
    source.id = info.id;
    if (!info.regular) {
        // Held whole in memory from here on, and checked there as any
        // source in memory is.
        if (const Status read = readToEnd(source, reader); !read.ok()) return read;
        return sourceFromMemory(source.held.get(), source.size, path, source, reader);
    }
    if (const Status sized = checkSize(path, info.size, reader); !sized.ok()) {
        source.fd.reset();
        return sized;
    }
    source.size = std::uint32_t(info.size);
    if (reader == BmpReader::kAny) {
        std::uint8_t anyHead[bmp::kAnyHeadBytes];
        const std::size_t n = std::min<std::size_t>(source.size, bmp::kAnyHeadBytes);
        if (const Status read = readAt(source.fd.get(), 0, anyHead, n); !read.ok()) return about(read, path);
        return acceptAnyHead(anyHead, n, source);
    }

    std::uint8_t head[kMaxHead];
    if (const Status read = readAt(source.fd.get(), 0, head, bmp::kHeaderSize); !read.ok()) return about(read, path);
    if (const Status accepted = acceptBmpHeader(head, source.size, source.layout);
        !accepted.ok()) {
        return about(accepted, path);
    }
    // The table lies below bfOffBits, which the check has placed inside the file.
    const std::uint32_t lutBytes = paletteBytes(source.layout);
    if (const Status read = readAt(source.fd.get(), bmp::kLutOffset, head + bmp::kHeaderSize, lutBytes); !read.ok()) {
        return about(read, path);
    }
    fillPalette(source.layout, head + bmp::kLutOffset, source.palette);
    return okStatus();
}

Status sourceFromMemory(const std::uint8_t* bytes, std::uint32_t size, const char* name, SourceFile& source,
                        BmpReader reader) {
    source.name = name;
    source.size = size;
    source.bytes = bytes;
    if (reader == BmpReader::kAny) {
        if (bytes == nullptr) return fail(StatusKind::kTooSmall, name, 0);
        if (const Status sized = checkSize(name, size, reader); !sized.ok()) return sized;
        return acceptAnyHead(bytes, std::min<std::size_t>(size, bmp::kAnyHeadBytes), source);
    }
    if (bytes == nullptr) return fail(StatusKind::kHeaderNoData, name);
    return acceptHead(bytes, source);
}

Status holdSourceWhole(SourceFile& source) {
    if (source.bytes != nullptr) return okStatus();
    ByteBlock block = allocBytes(source.size);
    if (!block) return noMemory();
    if (const Status read = readAt(source.fd.get(), 0, block.get(), source.size); !read.ok()) {
        return about(read, source.name);
    }
    source.held = std::move(block);
    source.bytes = source.held.get();
    return okStatus();
}

std::uint64_t readRoom(const SourceFile& source, std::int32_t rows, std::int32_t pixels) {
    // An RLE stream is read through a window of its own.
    if (source.bytes != nullptr || readsInFileOrder(source)) return 0;
    return source.layout.largestSpan(rows, pixels);
}

Status readRect(const SourceFile& source, const PixelRect& rect, std::uint8_t* room, Pixel* out) {
    if (readsInFileOrder(source)) return readRleRect(source, rect, out);
    const ByteSpan span = source.layout.spanOf(rect);
    const std::uint8_t* bytes = source.bytes;
    if (bytes != nullptr) {
        bytes += span.offset;
    } else {
        // Bytes that are the pixels already are read straight into out.
        const bool straight = source.layout.spanIsPixels(span, rect);
        void* into = straight ? static_cast<void*>(out) : room;
        if (const Status read = readAt(source.fd.get(), span.offset, into, span.bytes); !read.ok()) {
            return about(read, source.name);
        }
        if (straight) {
            pixelsFromFileOrder(out, std::size_t(rect.rows) * std::size_t(rect.count));
            return okStatus();
        }
        bytes = room;
    }
    source.layout.decodeSpan(bytes, span, rect, source.palette, out);
    return okStatus();
}
