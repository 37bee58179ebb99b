#include "bitmap/bmp_source.h"

#include <fcntl.h>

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

// Checks the header and takes the layout and the palette from `head`,
// which holds the first bytes of the file up to the end of its table.
int acceptHead(const std::uint8_t* head, SourceFile& source) {
    return acceptBmpHeader(head, source.size, source.layout) == 0 ? 0 : 1;
}

}  // namespace

int openForReading(const char* path, UniqueFd& fd, struct stat& st) {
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
    // Tested on the whole 64-bit size first, so that a file of 4 GiB + 10
    // bytes is never taken for a 10-byte one.
    const std::int64_t size = std::int64_t(st.st_size);
    if (size > kMaxFileSize) {
        std::fprintf(stderr, "'%s' file size error. too large(%lld Byte)\n", path, static_cast<long long>(size));
        fd.reset();
        return kReadTooLarge;
    }
    if (size <= std::int64_t(bmp::kHeaderSize)) {
        std::fprintf(stderr, "'%s' file size erro. too small(%d Byte)\n", path, int(size));
        fd.reset();
        return kReadTooSmall;
    }
    return kReadOk;
}

int openBmpSource(const char* path, SourceFile& source) {
    source.name = path;
    if (openForReading(path, source.fd, source.st) != kReadOk) return 1;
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
    if (!block) {
        std::fputs("Couldn't allocate memory.\n", stderr);
        return 1;
    }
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
