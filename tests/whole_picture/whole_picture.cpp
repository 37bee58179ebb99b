/*
 * Takes a picture from a file to memory and back. File bytes go into one heap block, the header
 * check turns them into a SourceFile, and one decodeSpan call over the full rectangle fills an
 * image that is a block of its own. loadBmp chains those steps; decodePixels enters after the
 * check, and writeBmp32 goes the other way through a ResultFile. The functions share no state, and
 * failures come back as a code, a null image or false.
 */
#include "whole_picture/whole_picture.h"

#include <algorithm>
#include <cstdio>

#include "bitmap/bmp_decode.h"
#include "bitmap/bmp_format.h"
#include "bitmap/bmp_source.h"
#include "bitmap/bmp_write.h"
#include "cli/messages.h"
#include "core/pixel_bytes.h"
#include "engine/result_file.h"
#include "platform/file_io.h"

namespace {

// The layout and palette of a file that lies whole in memory.
bool acceptWhole(const std::uint8_t* buffer, std::uint32_t size, SourceFile& source) {
    const Status accepted = sourceFromMemory(buffer, size, nullptr, source);
    printStatus(accepted, stderr);
    return accepted.ok();
}

// The rectangle gives rows before columns: 3 wide and 2 high is {0, 2, 0, 3}. decodeSpan takes the
// address of the span's first byte, not of the file's, and out needs room for width * height
// pixels.
void decodeWhole(const SourceFile& source, Pixel* out) {
    const PixelRect whole{0, source.layout.height, 0, source.layout.width};
    source.layout.decodeSpan(source.bytes + source.layout.spanOf(whole).offset, source.layout.spanOf(whole), whole,
                             source.palette, out);
}

}  // namespace

std::string messageOf(const Status& status) {
    char text[8192];
    const std::size_t n = formatStatus(status, text, sizeof text);
    return std::string(text, n);
}

int readWholeFile(const char* path, FileBuffer& buffer, std::int32_t& size) {
    buffer.reset();
    size = 0;
    UniqueFile fd;
    FileInfo info;
    Status status = openForReading(path, fd, info);
    if (status.ok()) status = checkFileSize(path, info.size);
    if (!status.ok()) {
        printStatus(status, stderr);
        // Any kind not listed comes out as kReadTooSmall, so a new failure of the open or the size
        // check needs its own case.
        switch (status.kind) {
            case StatusKind::kOpenError: return kReadOpenError;
            case StatusKind::kStatError: return kReadStatError;
            case StatusKind::kTooLarge: return kReadTooLarge;
            default: return kReadTooSmall;
        }
    }
    const std::size_t fileBytes = std::size_t(info.size);
    ByteBlock block = allocBytes(fileBytes);
    if (!block) {
        printStatus(fail(StatusKind::kNoMemory), stderr);
        return kReadNoMemory;
    }
    if (!readAt(fd.get(), 0, block.get(), fileBytes).ok()) {
        printStatus(fail(StatusKind::kReadError, path), stderr);
        return kReadShort;
    }
    // Handed over only after the full read, so every failure leaves the caller with no buffer and
    // size 0.
    buffer = std::move(block);
    size = std::int32_t(fileBytes);
    return kReadOk;
}

int decodePixels(const std::uint8_t* buffer, PixelImage image) {
    if (findDecoder(bmp::readU16(buffer, bmp::kOffBitCount)) == nullptr) return 1;
    // The file's own size is not known here: the caller accepted it whole.
    SourceFile source;
    // The largest 32-bit size stands in for the unknown one, so a buffer cut short is not noticed
    // here.
    if (!sourceFromMemory(buffer, 0xFFFFFFFFu, nullptr, source).ok()) return 1;
    decodeWhole(source, imagePixels(image));
    return 0;
}

PixelImagePtr loadBmpBuffer(const std::uint8_t* buffer, std::uint32_t size, std::int32_t& width,
                            std::int32_t& height) {
    width = 0;
    height = 0;
    SourceFile source;
    if (buffer == nullptr || !acceptWhole(buffer, size, source)) return nullptr;
    PixelImagePtr image = allocPixelImage(source.layout.width, source.layout.height);
    // Lack of memory ends here too, under the same message as a size that cannot be represented.
    if (!image) {
        printStatus(fail(StatusKind::kNoPictureSize), stderr);
        return nullptr;
    }
    decodeWhole(source, imagePixels(image.get()));
    width = source.layout.width;
    height = source.layout.height;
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

int writeBmp32(const char* dist, const Pixel* pixels, std::int32_t width, std::int32_t height) {
    if (!bmp32FitsHeader(width, height)) {
        printStatus(fail(StatusKind::kCannotCreate, dist), stderr);
        return -1;
    }
    std::uint8_t header[bmp::kHeaderSize];
    fillBmp32Header(header, width, height);
    // Below 4 GiB (the header fits), but counted in 64 bits: a size_t may
    // have 32.
    const std::uint64_t count = std::uint64_t(std::uint32_t(width)) * bmp::heightMagnitude(height);

    ResultFile result;
    Status status = result.prepare(dist, bmp::kHeaderSize + 4 * count);
    // Each step runs only if those before it succeeded, so status keeps the first failure and
    // finish is reached only with every byte written.
    if (status.ok()) status = result.open();
    if (status.ok()) status = result.write(header, bmp::kHeaderSize);
    if constexpr (kPixelsAreFileBytes) {
        if (status.ok()) status = result.write(pixels, std::size_t(4 * count));
    } else {
        // The pixels as their file bytes, a block at a time.
        constexpr std::size_t kBlockPixels = 16 * 1024;
        Pixel block[kBlockPixels];
        // The copy keeps the caller's pixels unchanged, as the reordering works in place. 40000
        // pixels go out as 16384, 16384 and 7232.
        for (std::uint64_t done = 0; status.ok() && done < count;) {
            const std::size_t n = std::size_t(std::min<std::uint64_t>(kBlockPixels, count - done));
            std::copy(pixels + done, pixels + done + n, block);
            pixelsToFileOrder(block, n);
            status = result.write(block, n * sizeof(Pixel));
            done += n;
        }
    }
    if (status.ok()) status = result.finish();
    printStatus(status, stderr);
    return status.ok() ? 0 : -1;
}

bool applyOpe(PixelImage result, OpeCode code, ConstPixelImage first, ConstPixelImage second, std::int32_t number,
              std::int32_t width, std::int32_t height) {
    const OpeDef* ope = findOpe(code);
    if (ope == nullptr) return false;
    // Widened before multiplying: 50000 x 50000 is past the range of int32. Unlike in writeBmp32,
    // a negative height is not allowed.
    const std::size_t n = std::size_t(width) * std::size_t(height);
    applyLoops(bestLoops(*ope), imagePixels(result), imagePixels(first), second != nullptr ? imagePixels(second) : nullptr,
               number, n);
    return true;
}
