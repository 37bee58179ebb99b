// Reading a whole file and loading it into an image: the whole-picture
// load, for the tests and the fuzz targets. A run streams its sources
// instead (bmp_source.h); both share the checks and the row decoders.
#include <cstdio>
#include <cstdlib>

#include "bitmap/bmp_decode.h"
#include "bitmap/bmp_file.h"
#include "bitmap/bmp_format.h"
#include "bitmap/bmp_source.h"
#include "engine/file_io.h"

// The bytes go into a local block first, and buffer and size are set only once the whole read has
// succeeded, so after a failure buffer is empty and size is 0.
int readWholeFile(const char* path, FileBuffer& buffer, std::int32_t& size) {
    buffer.reset();
    size = 0;
    UniqueFd fd;
    struct stat st {};
    const int code = openForReading(path, fd, st);
    if (code != kReadOk) return code;
    const std::size_t fileBytes = std::size_t(st.st_size);
    FileBuffer block(static_cast<std::uint8_t*>(std::malloc(fileBytes)));
    if (!block) {
        std::fputs("Couldn't allocate memory.\n", stderr);
        return kReadNoMemory;
    }
    if (!readAt(fd.get(), 0, block.get(), fileBytes)) {
        std::fprintf(stderr, "'%s' read error.\n", path);
        return kReadShort;
    }
    buffer = std::move(block);
    size = std::int32_t(fileBytes);
    return kReadOk;
}

// Expects a buffer whose header has already been accepted: the one test made here is for a decoder
// of the bit depth. It comes before anything is written to image, so a return of 1 leaves the
// pixels untouched.
int decodePixels(const std::uint8_t* buffer, PixelImage image) {
    if (findDecoder(bmp::readU16(buffer, bmp::kOffBitCount)) == nullptr) return 1;
    const BmpLayout layout = layoutOf(buffer);
    Palette palette;
    fillPalette(layout, buffer + bmp::kLutOffset, palette);
    decodeRows(layout, palette, buffer, pixelRun(image));
    return 0;
}

PixelImagePtr loadBmpBuffer(const std::uint8_t* buffer, std::uint32_t size, std::int32_t& width,
                            std::int32_t& height) {
    width = 0;
    height = 0;
    BmpLayout layout;
    // The null test has to come first, because the header check reads from buffer.
    if (buffer == nullptr || acceptBmpHeader(buffer, size, layout) != 0) return nullptr;
    PixelImagePtr image = allocPixelImage(layout.width, layout.height);
    if (!image) {
        std::fputs("Couldn't allocate memory. destination\n", stderr);
        return nullptr;
    }
    if (decodePixels(buffer, image.get()) != 0) return nullptr;
    // Set only after decoding has succeeded, so a null result comes with a width and height of 0.
    width = layout.width;
    height = layout.height;
    return image;
}

PixelImagePtr loadBmp(const char* path, std::int32_t& width, std::int32_t& height) {
    width = 0;
    height = 0;
    FileBuffer buffer;
    std::int32_t size = 0;
    if (readWholeFile(path, buffer, size) != kReadOk) return nullptr;
    // The file's bytes are freed when buffer goes out of scope here; the image keeps its pixels in
    // its own allocation.
    return loadBmpBuffer(buffer.get(), std::uint32_t(size), width, height);
}
