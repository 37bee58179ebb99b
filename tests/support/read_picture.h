// A whole picture read as a run reads a source, for the tests: opened and
// checked by openBmpSource (a file) or sourceFromMemory (bytes), then read
// with one readRect over the whole picture. Nothing is decided here: the
// status is the one those functions gave, and the pixels are what readRect
// wrote. Meant for pictures small enough to hold in memory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "bitmap/bmp_source.h"
#include "cli/messages.h"
#include "core/block.h"
#include "core/pixel.h"
#include "core/status.h"
#include "support/bmp_bytes.h"

struct ReadPicture {
    Status status;              // the open and check, or else the read
    std::int32_t width = 0;     // of an accepted source
    std::int32_t height = 0;
    std::vector<Pixel> pixels;  // once read: image row 0 (the bottom row) first
};

// The pixels of an accepted source, read in one rectangle with the room
// readRoom asks for (none for a source in memory), in a block of exactly
// that size.
inline ReadPicture readWholeSource(const SourceFile& source) {
    ReadPicture picture;
    picture.width = source.layout.width;
    picture.height = source.layout.height;
    const ByteBlock room = allocBytes(readRoom(source, picture.height, picture.width));
    if (!room) {
        picture.status = fail(StatusKind::kNoMemory);
        return picture;
    }
    std::vector<Pixel> pixels(std::size_t(picture.width) * std::size_t(picture.height));
    picture.status = readRect(source, PixelRect{0, picture.height, 0, picture.width}, room.get(), pixels.data());
    if (picture.status.ok()) picture.pixels = std::move(pixels);
    return picture;
}

// `size` bytes at `bytes` (the size is the one checked, whatever the bytes
// are), through sourceFromMemory.
inline ReadPicture readPicture(const std::uint8_t* bytes, std::uint32_t size) {
    SourceFile source;
    if (const Status accepted = sourceFromMemory(bytes, size, nullptr, source); !accepted.ok()) {
        ReadPicture refused;
        refused.status = accepted;
        return refused;
    }
    return readWholeSource(source);
}

// A file's bytes, copied first into a block of exactly their size, so that
// the sanitizer build catches a read past the last one.
inline ReadPicture readPicture(const Bytes& file) {
    const ByteBlock exact(static_cast<std::uint8_t*>(std::calloc(file.empty() ? 1 : file.size(), 1)));
    if (!file.empty()) std::memcpy(exact.get(), file.data(), file.size());
    return readPicture(exact.get(), std::uint32_t(file.size()));
}

// The file at path, as a run opens it: openBmpSource, then the pixels read
// from the file. A status names path itself, which must outlive it.
inline ReadPicture readPictureFile(const std::string& path) {
    SourceFile source;
    if (const Status opened = openBmpSource(path.c_str(), source); !opened.ok()) {
        ReadPicture refused;
        refused.status = opened;
        return refused;
    }
    return readWholeSource(source);
}

// The text the program prints for a status ("" for ok and for the silent
// refusals), from formatStatus.
inline std::string statusText(const Status& status) {
    char text[8192];
    const std::size_t n = formatStatus(status, text, sizeof text);
    return std::string(text, n);
}

// A kind as GoogleTest shows it in a failure: its number in core/status.h.
inline void PrintTo(StatusKind kind, std::ostream* os) { *os << "StatusKind " << int(kind); }
