// The one status type: what every library function that can fail gives.
//
// A Status is a kind and the values its message needs: the name it is
// about (a source or the destination, as given) and up to two numbers.
// The library never prints: the command line turns a status into its text
// (cli/messages.h), and some kinds have none (a refusal the program makes
// silently).
#pragma once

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

    // The header test of a source. The first six are refused silently.
    kHeaderNoData,        // no buffer, or 54 bytes or fewer
    kHeaderBadMagic,      // not "BM", or a reserved word not 0
    kHeaderBadPlanes,     // biPlanes not 1, or compressed
    kHeaderBadSizeImage,  // biSizeImage fits neither the file nor the picture
    kHeaderBadOffset32,   // 32 bits and bfOffBits not 54
    kHeaderBadOffset24,   // 24 bits and bfOffBits not 54
    kHeaderBadLut8,       // 8 bits, the table not in whole entries: bfOffBits, the entries
    kHeaderBadLut1,       // 1 bit and bfOffBits not 62: bfOffBits, the entries
    kHeaderTruncated,     // the rows reach past the file's end: its size, the size needed
    kHeaderBadInfoSize,   // 8 bits behind an info header other than 40 bytes: biSize
    kBadBitCount,         // a depth without a decoder: biBitCount
    kNoPictureSize,       // a width or height of 0 or less

    // The two sources of the image form differ in size: refused silently.
    kSizeMismatch,

    // The destination.
    kCannotCreate,  // name
    kWriteError,    // name
    kBusy,          // a mount point of its own: it cannot be replaced, only written

    // The command line: a name longer than the program holds.
    kNameTooLong,  // name
    // The command line cannot be had from the system: its error code, or 0
    // when it cannot be turned into UTF-8.
    kBadCommandLine,
};

struct Status {
    StatusKind kind = StatusKind::kOk;
    const char* name = nullptr;
    std::int64_t value[2] = {0, 0};  // 64-bit patterns: a message shows them signed or unsigned

    bool ok() const { return kind == StatusKind::kOk; }
};

inline Status okStatus() { return Status{}; }
inline Status fail(StatusKind kind, const char* name = nullptr, std::int64_t a = 0, std::int64_t b = 0) {
    return Status{kind, name, {a, b}};
}
