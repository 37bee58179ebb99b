// The one status type: what every library function that can fail gives.
//
// A Status is a kind, the name it is about (a source or the destination, as
// given), up to four numbers and the system's own error code when a call to
// the system failed. Each kind stands for one fault; the numbers a kind
// carries are listed beside it. The library never prints: the command line
// turns a status into its text (cli/messages.h), and some kinds have none
// (a refusal the program makes silently).
#pragma once

#include <cstddef>
#include <cstdint>

enum class StatusKind : std::uint8_t {
    kOk,

    // Opening a source and testing its size.
    kOpenError,     // name
    kStatError,     // name
    kTooLarge,      // name, the size
    kTooSmall,      // name, the size
    kReadError,     // name
    kNoMemory,

    // The header test of a source, in the order it makes its tests. The
    // kinds up to kHeaderBadOffset24 are refused silently. Every kind past
    // kHeaderReservedNotZero carries biSize, the size of the information
    // header, as its value[3], so that an explanation can name the header.
    kHeaderNoData,                 // no bytes, or 54 or fewer
    kHeaderNotBmp,                 // not "BM": the file's first 16 bytes, little-endian, in value[0] and value[1]
    kHeaderReservedNotZero,        // a reserved word is not 0
    kHeaderBadPlanes,              // biPlanes is not 1: biPlanes
    kHeaderCompressed,             // biCompression is not 0: biCompression, biBitCount
    kHeaderSizeImageBeyondFile,    // bfOffBits + biSizeImage passes the file's end: its size, bfOffBits, biSizeImage
    kHeaderSizeImageBelowPicture,  // biSizeImage is less than the picture's bytes: biSizeImage
    kHeaderBadOffset32,            // 32 bits and bfOffBits not 54: bfOffBits
    kHeaderBadOffset24,            // 24 bits and bfOffBits not 54: bfOffBits
    kHeaderBadLut8,                // 8 bits, the table not in whole entries: bfOffBits, the entries
    kHeaderBadLut1,                // 1 bit and bfOffBits not 62: bfOffBits, the entries
    kHeaderOffsetInHeader,         // bfOffBits below 54, inside the header: the file's size, the size needed, bfOffBits
    kHeaderTruncated,              // the rows reach past the file's end: its size, the size needed
    kHeaderBadInfoSize,            // 8 bits behind an info header other than 40 bytes: biSize
    kBadBitCount,                  // a depth without a decoder: biBitCount
    kNoPictureSize,                // a width or height of 0 or less: biWidth, biHeight

    // The two sources of the image form differ in size: refused silently.
    kSizeMismatch,  // the first source's width and height, then the second's

    // The destination.
    kCannotCreate,  // name
    kWriteError,    // name
    kBusy,          // a mount point of its own: it cannot be replaced, only written
    // The new picture holds the name, but the sync of its directory failed.
    kNotConfirmed,  // name
    // Another run holds the destination's lock while it writes it in place.
    kLocked,        // name
    // A file written in place could not be put back as it was: where its
    // old bytes are kept, as value[2] (0: nowhere, 1: in the destination's
    // directory, 2: in the system's temporary directory, 3: in the
    // directory of the file the destination, a link, leads to), and that
    // file's name, its 16 bytes little-endian in value[0] and value[1].
    kNotRestored,   // name, the kept file's name, where
    // A run that failed could not remove its temporary file: that file's
    // name, as kNotRestored holds it, in value[0] and value[1]; none where
    // the file left is a new one that holds the destination's own name.
    kTemporaryLeft, // name, the temporary file's name
    // A signal came while a file was written in place; the old bytes are
    // back and the run ends by the signal (no message).
    kInterrupted,

    // A worker thread the system would not start (its caller goes on without it).
    kCannotStartThread,

    // The command line: a name longer than the program holds.
    kNameTooLong,  // name
    // The command line cannot be had from the system: the system's error
    // code, or 0 when it cannot be turned into UTF-8.
    kBadCommandLine,

    // The header test of --any-bmp's reader (bitmap/bmp_any.h), each with a
    // message of its own.
    kAnyNotBmp,                  // not "BM": the file's first 16 bytes, as kHeaderNotBmp carries them
    kAnyHeaderSize,              // an information header of no known size: biSize
    kAnyHeaderCut,               // the file ends inside its header or masks: its size, the size needed
    kAnyEmbedded,                // a JPEG (4) or PNG (5) inside: biCompression, bfOffBits
    kAnyOs2Compressed,           // OS/2 2.x Huffman (3) or RLE24 (4): the compression code
    kAnyUnknownCompression,      // a compression code no reader knows: biCompression, biSize
    kAnyBadBitCount,             // a depth that is not read: biBitCount
    kAnyBitCountForCompression,  // a depth the compression does not take: biBitCount, biCompression
    kAnyMasksOverlap,            // two bit-field masks share bits: the two masks
    kAnyMaskNotContiguous,       // a mask that is not one run of bits: the mask
    kAnyMaskBeyondPixel,         // a mask past the pixel's bits: the mask, biBitCount
    kAnyNoPictureSize,           // a width or height of 0 or less: the width, the height
    kAnyOffsetInHeader,          // bfOffBits inside the header or masks: bfOffBits, where they end
    kAnyTableBeyondFile,         // the colour table passes the file's end: its size, the table's end
    kAnyTruncated,               // the rows reach past the file's end: its size, the size needed
    kAnyRleCut,                  // the RLE stream ends before its end-of-picture code: the file's size
};

struct Status {
    StatusKind kind = StatusKind::kOk;
    const char* name = nullptr;
    std::int64_t value[4] = {0, 0, 0, 0};  // 64-bit patterns: a message shows them signed or unsigned
    // The system's code for the call that failed (errno, GetLastError), or
    // 0 when the fault is none of the system's.
    std::int32_t systemError = 0;

    bool ok() const { return kind == StatusKind::kOk; }
};

inline Status okStatus() { return Status{}; }
inline Status fail(StatusKind kind, const char* name = nullptr, std::int64_t a = 0, std::int64_t b = 0,
                   std::int64_t c = 0, std::int64_t d = 0) {
    return Status{kind, name, {a, b, c, d}, 0};
}

// A file's name of up to kShortNameBytes - 1 bytes carried in a status's
// value[0] and value[1], its bytes little-endian (kNotRestored,
// kTemporaryLeft); and read back, always terminated.
constexpr std::size_t kShortNameBytes = 16;
static_assert(kShortNameBytes <= 2 * sizeof(std::int64_t), "a short name fits in value[0] and value[1]");
inline void putShortName(Status& status, const char* name) {
    status.value[0] = status.value[1] = 0;
    for (std::size_t i = 0; i + 1 < kShortNameBytes && name[i] != '\0'; ++i) {
        status.value[i / 8] = std::int64_t(std::uint64_t(status.value[i / 8]) |
                                           std::uint64_t(static_cast<unsigned char>(name[i])) << (8 * (i % 8)));
    }
}
inline void shortNameOf(const Status& status, char (&name)[kShortNameBytes]) {
    for (std::size_t i = 0; i + 1 < kShortNameBytes; ++i) {
        name[i] = char(std::uint64_t(status.value[i / 8]) >> (8 * (i % 8)));
    }
    name[kShortNameBytes - 1] = '\0';
}

// A status with the name it is about, the rest kept.
inline Status about(Status status, const char* name) {
    status.name = name;
    return status;
}

// A status of another kind (and name) that keeps the system's code of the
// one it wraps: a layer that words a fault its own way still knows what
// the system said.
inline Status rewordAs(StatusKind kind, const char* name, const Status& cause) {
    Status status = fail(kind, name);
    status.systemError = cause.systemError;
    return status;
}
