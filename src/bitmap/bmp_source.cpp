#include "bitmap/bmp_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "bitmap/bmp_format.h"
#include "engine/file_io.h"

namespace {

// Sizes are signed 32-bit counts, so a file must stay below 2 GiB.
constexpr std::int64_t kMaxFileSize = 2147483647;

// The header and the colour table that the decoders use: the table ends
// at most 256 entries behind the header.
constexpr std::size_t kMaxHead = bmp::kHeaderSize + 256 * bmp::kLutEntrySize;

int readError(const char* name) {
    std::fprintf(stderr, "'%s' read error.\n", name);
    return 1;
}

int noMemory() {
    std::fputs("Couldn't allocate memory.\n", stderr);
    return 1;
}

// Checks the header and takes the layout and the palette from `head`,
// which holds the first bytes of the file up to the end of its table.
int acceptHead(const std::uint8_t* head, SourceFile& source) {
    return acceptBmpHeader(head, source.size, source.layout) == 0 ? 0 : 1;
}

// Opens the file and takes its status: codes 11 and 12.
int openFile(const char* path, UniqueFd& fd, struct stat& st) {
    fd.reset(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        std::fprintf(stderr, "'%s' open error.\n", path);
        return kReadOpenError;
    }
    if (fstat(fd.get(), &st) != 0) {
        std::fprintf(stderr, "'%s' stat error.\n", path);
        fd.reset();
        return kReadStatError;
    }
    return kReadOk;
}

// The size tests of a file: codes 16 and 13. Tested on the whole 64-bit
// size, so that a file of 4 GiB + 10 bytes is never taken for a 10-byte one.
int checkFileSize(const char* path, std::int64_t size) {
    if (size > kMaxFileSize) {
        std::fprintf(stderr, "'%s' file size error. too large(%lld Byte)\n", path, static_cast<long long>(size));
        return kReadTooLarge;
    }
    if (size <= std::int64_t(bmp::kHeaderSize)) {
        std::fprintf(stderr, "'%s' file size erro. too small(%d Byte)\n", path, int(size));
        return kReadTooSmall;
    }
    return kReadOk;
}

// How many of the first bytes of a file with this header are of use: up
// to its last pixel byte, and at least its colour table, when the header
// describes a picture that a file below 2 GiB can hold; else the header
// alone. The header check needs no more than its 54 bytes and the size.
std::uint64_t usefulBytes(const std::uint8_t* header) {
    const std::uint64_t need = neededFileSize(header);
    if (need == 0 || need > std::uint64_t(kMaxFileSize)) return bmp::kHeaderSize;
    return std::max<std::uint64_t>(need, bmp::kLutOffset + paletteBytes(layoutOf(header)));
}

// Reads a source that has no size of its own (a pipe, a FIFO, a terminal,
// a device) to its end, or until one byte past the largest size has come.
// Its byte count is its size; of its bytes only the useful ones are held,
// in a block that grows as they arrive, and the rest is counted and
// dropped. Gives 0, or 1 after the message.
int readToEnd(SourceFile& source) {
    constexpr std::size_t kFirstBlock = 64 * 1024;
    constexpr std::size_t kDropBlock = 256 * 1024;
    FileBuffer held(static_cast<std::uint8_t*>(std::malloc(bmp::kHeaderSize)));
    FileBuffer drop;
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
                drop.reset(static_cast<std::uint8_t*>(std::malloc(kDropBlock)));
                if (!drop) return noMemory();
            }
            into = drop.get();
            room = kDropBlock;
        }
        room = std::size_t(std::min<std::uint64_t>(room, limit - count));
        const ssize_t got = read(source.fd.get(), into, room);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return readError(source.name);
        if (got == 0) break;
        count += std::uint64_t(got);
        if (holding) {
            have += std::size_t(got);
            if (!headerIn && have == bmp::kHeaderSize) {
                headerIn = true;
                useful = usefulBytes(held.get());
            }
        }
    }
    // All that came from it is in: the file is done with, whatever follows.
    source.fd.reset();
    if (checkFileSize(source.name, std::int64_t(count)) != kReadOk) return 1;
    source.size = std::uint32_t(count);
    source.held = std::move(held);
    source.bytes = source.held.get();
    return 0;
}

}  // namespace

int openForReading(const char* path, UniqueFd& fd, struct stat& st) {
    const int code = openFile(path, fd, st);
    if (code != kReadOk) return code;
    const int sizeCode = checkFileSize(path, std::int64_t(st.st_size));
    if (sizeCode != kReadOk) fd.reset();
    return sizeCode;
}

int openBmpSource(const char* path, SourceFile& source) {
    source.name = path;
    if (openFile(path, source.fd, source.st) != kReadOk) return 1;
    if (!S_ISREG(source.st.st_mode)) {
        // Held whole in memory from here on, and checked there.
        if (readToEnd(source) != 0) return 1;
        if (acceptHead(source.bytes, source) != 0) return 1;
        fillPalette(source.layout, source.bytes + bmp::kLutOffset, source.palette);
        return 0;
    }
    if (checkFileSize(path, std::int64_t(source.st.st_size)) != kReadOk) {
        source.fd.reset();
        return 1;
    }
    source.size = std::uint32_t(source.st.st_size);

    std::uint8_t head[kMaxHead];
    if (!readAt(source.fd.get(), 0, head, bmp::kHeaderSize)) return readError(path);
    if (acceptHead(head, source) != 0) return 1;
    // The table lies below bfOffBits, which the check has placed inside the file.
    const std::uint32_t lutBytes = paletteBytes(source.layout);
    if (!readAt(source.fd.get(), bmp::kLutOffset, head + bmp::kHeaderSize, lutBytes)) return readError(path);
    fillPalette(source.layout, head + bmp::kLutOffset, source.palette);
    return 0;
}

int sourceFromMemory(const std::uint8_t* bytes, std::uint32_t size, const char* name, SourceFile& source) {
    source.name = name;
    source.size = size;
    source.bytes = bytes;
    if (bytes == nullptr || size <= bmp::kHeaderSize) return 1;
    if (acceptHead(bytes, source) != 0) return 1;
    fillPalette(source.layout, bytes + bmp::kLutOffset, source.palette);
    return 0;
}

int holdSourceWhole(SourceFile& source) {
    if (source.bytes != nullptr) return 0;
    FileBuffer block(static_cast<std::uint8_t*>(std::malloc(source.size)));
    if (!block) return noMemory();
    if (!readAt(source.fd.get(), 0, block.get(), source.size)) return readError(source.name);
    source.held = std::move(block);
    source.bytes = source.held.get();
    return 0;
}

const std::uint8_t* readSourceBytes(const SourceFile& source, std::uint64_t offset, std::size_t n,
                                    std::uint8_t* into) {
    if (source.bytes != nullptr) return source.bytes + offset;
    return readAt(source.fd.get(), offset, into, n) ? into : nullptr;
}
