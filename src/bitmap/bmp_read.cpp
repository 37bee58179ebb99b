// Reading a whole file, checking its header and loading it into an image.
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "bitmap/bmp_decode.h"
#include "bitmap/bmp_file.h"
#include "bitmap/bmp_format.h"
#include "bitmap/huge_pages.h"

namespace {

// Sizes are signed 32-bit counts, so a file must stay below 2 GiB.
constexpr std::int64_t kMaxFileSize = 2147483647;

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

bool fileSize(std::FILE* f, std::int64_t& size) {
    struct stat st {};
    if (fstat(fileno(f), &st) != 0) return false;
    size = std::int64_t(st.st_size);
    return true;
}

// The offset + 1 of the last pixel byte the decoder reads: where the pixel
// array of this header ends, without the last row's padding.
std::uint64_t neededFileSize(const bmp::BmpHeader& h, std::uint32_t offBits) {
    const std::uint32_t width = std::uint32_t(h.biWidth);
    const std::uint64_t rows = bmp::heightMagnitude(h.biHeight);
    return std::uint64_t(offBits) + (rows - 1) * bmp::rowStride(h.biBitCount, width) +
           bmp::rowPixelBytes(h.biBitCount, width);
}

}  // namespace

int readWholeFile(const char* path, FileBuffer& buffer, std::int32_t& size) {
    buffer.reset();
    size = 0;

    FileHandle file(std::fopen(path, "rb"));
    if (!file) {
        std::fprintf(stderr, "'%s' open error.\n", path);
        return kReadOpenError;
    }
    std::int64_t fullSize = 0;
    if (!fileSize(file.get(), fullSize)) {
        std::fprintf(stderr, "'%s' stat error.\n", path);
        return kReadStatError;
    }
    // Tested on the whole 64-bit size first, so that a file of 4 GiB + 10
    // bytes is never taken for a 10-byte one.
    if (fullSize > kMaxFileSize) {
        std::fprintf(stderr, "'%s' file size error. too large(%lld Byte)\n", path,
                     static_cast<long long>(fullSize));
        return kReadTooLarge;
    }
    const std::int32_t fileBytes = std::int32_t(fullSize);
    if (fileBytes <= std::int32_t(bmp::kHeaderSize)) {
        std::fprintf(stderr, "'%s' file size erro. too small(%d Byte)\n", path, fileBytes);
        return kReadTooSmall;
    }
    FileBuffer block(static_cast<std::uint8_t*>(std::malloc(std::size_t(fileBytes))));
    if (!block) {
        std::fputs("Couldn't allocate memory.\n", stderr);
        return kReadNoMemory;
    }
    // Before the read, which is the block's first touch.
    adviseHugePages(block.get(), std::size_t(fileBytes));
    // Unbuffered: the whole file comes in one read, straight into the block.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    if (std::fread(block.get(), std::size_t(fileBytes), 1, file.get()) != 1) {
        std::fprintf(stderr, "'%s' read error.\n", path);
        return kReadShort;
    }
    buffer = std::move(block);
    size = fileBytes;
    return kReadOk;
}

int checkBmpHeader(const std::uint8_t* buffer, std::uint32_t size) {
    if (buffer == nullptr || size <= bmp::kHeaderSize) return kHeaderNoData;
    const bmp::BmpHeader h = bmp::parseBmpHeader(buffer);

    if (h.bfType != bmp::kMagic || h.bfReserved1 != 0 || h.bfReserved2 != 0) return kHeaderBadMagic;
    if (h.biPlanes != 1 || h.biCompression != 0) return kHeaderBadPlanes;

    if (h.biSizeImage != 0) {
        // Both sides wrap modulo 2^32, as the format's own 32-bit fields do.
        const std::uint32_t fileNeed = h.bfOffBits + h.biSizeImage;
        const std::uint32_t pictureBytes =
            std::uint32_t(h.biWidth) * bmp::heightMagnitude(h.biHeight) * std::uint32_t(h.biBitCount / 8);
        if (size < fileNeed || h.biSizeImage < pictureBytes) return kHeaderBadSizeImage;
    }

    switch (h.biBitCount) {
        case 32:
            if (h.bfOffBits != bmp::kHeaderSize) return kHeaderBadOffset32;
            break;
        case 24:
            if (h.bfOffBits != bmp::kHeaderSize) return kHeaderBadOffset24;
            break;
        case 8:
            // The colour table is read from offset 54, right behind a 40-byte
            // info header. Behind a longer one (108 or 124 bytes) offset 54
            // holds header fields, which must never be taken for colours.
            if (h.biSize != bmp::kInfoHeaderSize) {
                std::fprintf(stderr, "Unexpected header size. %u\n", unsigned(h.biSize));
                return kHeaderBadInfoSize;
            }
            if ((h.bfOffBits - bmp::kLutOffset) % bmp::kLutEntrySize != 0) {
                std::fprintf(stderr, "Unexpected lut size. %d, %d\n", int(h.bfOffBits),
                             int((h.bfOffBits - bmp::kLutOffset) / bmp::kLutEntrySize));
                return kHeaderBadLut8;
            }
            break;
        case 1:
            if (h.bfOffBits != bmp::kLutOffset + 2 * bmp::kLutEntrySize) {
                std::fprintf(stderr, "Unexpected, requirement is 2, lut size. %d, %d\n", int(h.bfOffBits),
                             int((h.bfOffBits - bmp::kLutOffset) / bmp::kLutEntrySize));
                return kHeaderBadLut1;
            }
            break;
        default:
            break;
    }

    // The rows the decoder reads must lie inside the file. Sizes that loadBmp
    // refuses anyway (width < 1, height 0 or -2^31) are left to it.
    if (findDecoder(h.biBitCount) != nullptr && h.biWidth >= 1 && h.biHeight != 0 &&
        h.biHeight != INT32_MIN) {
        // Below 54 the pixel array would overlap the header (and the colour
        // table would be "negative"): never acceptable, whatever the size.
        const bool offBitsInHeader = h.biBitCount == 8 && h.bfOffBits < bmp::kLutOffset;
        const std::uint64_t need = neededFileSize(h, offBitsInHeader ? bmp::kLutOffset : h.bfOffBits);
        if (offBitsInHeader || need > size) {
            std::fprintf(stderr, "Unexpected file size. %" PRIu32 ", %" PRIu64 "\n", size, need);
            return kHeaderTruncated;
        }
    }
    return kHeaderOk;
}

PixelImagePtr loadBmpBuffer(const std::uint8_t* buffer, std::uint32_t size, std::int32_t& width,
                            std::int32_t& height) {
    width = 0;
    height = 0;
    if (checkBmpHeader(buffer, size) != kHeaderOk) return nullptr;

    const bmp::BmpHeader h = bmp::parseBmpHeader(buffer);
    // A depth without a decoder is refused, never turned into a black picture.
    if (findDecoder(h.biBitCount) == nullptr) {
        std::fprintf(stderr, "Unsupported bit count. %u\n", unsigned(h.biBitCount));
        return nullptr;
    }

    // -2^31 has no positive magnitude in 32 bits: it counts as height 0.
    const std::int32_t w = h.biWidth;
    const std::int32_t hgt = h.biHeight == INT32_MIN ? 0 : (h.biHeight < 0 ? -h.biHeight : h.biHeight);
    PixelImagePtr image = allocPixelImage(w, hgt);
    if (!image) {
        std::fputs("Couldn't allocate memory. destination\n", stderr);
        return nullptr;
    }
    if (decodePixels(buffer, image.get()) != 0) return nullptr;
    width = w;
    height = hgt;
    return image;
}

PixelImagePtr loadBmp(const char* path, std::int32_t& width, std::int32_t& height) {
    width = 0;
    height = 0;
    FileBuffer buffer;
    std::int32_t size = 0;
    if (readWholeFile(path, buffer, size) != kReadOk) return nullptr;
    return loadBmpBuffer(buffer.get(), std::uint32_t(size), width, height);
}
