// Files as the rest of the program sees them: the system's own handles and
// their owner that closes them, whole reads and writes over the short
// counts and interruptions of the system calls, and a small identity that
// tells whether two names are one file. A failure holds the system's code
// of the call that failed (platform/system_error.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/status.h"

// An open file as the system holds it: a descriptor on POSIX, a HANDLE on
// Windows. Every call of the platform layer takes the system's own handle,
// so none converts it.
#if defined(_WIN32)
using NativeFile = void*;  // a HANDLE; an invalid handle is held as none
inline constexpr NativeFile kNoFile = nullptr;
#else
using NativeFile = int;  // a descriptor
inline constexpr NativeFile kNoFile = -1;
#endif

// Closes the file. Gives ok, or kWriteError when the close reports an
// error (a write may fail only there).
Status closeFile(NativeFile file);

// The owner of an open file, which closes it.
class UniqueFile {
public:
    UniqueFile() = default;
    explicit UniqueFile(NativeFile file) : file_(file) {}
    ~UniqueFile() { reset(); }
    UniqueFile(UniqueFile&& other) noexcept : file_(other.release()) {}
    UniqueFile& operator=(UniqueFile&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFile(const UniqueFile&) = delete;
    UniqueFile& operator=(const UniqueFile&) = delete;

    NativeFile get() const { return file_; }
    explicit operator bool() const { return file_ != kNoFile; }
    NativeFile release() {
        const NativeFile file = file_;
        file_ = kNoFile;
        return file;
    }
    void reset(NativeFile file = kNoFile) {
        if (file_ != kNoFile) (void)closeFile(file_);
        file_ = file;
    }
    // Closes now: ok, or kWriteError when the close fails.
    Status close() {
        const NativeFile file = release();
        return file == kNoFile ? okStatus() : closeFile(file);
    }

private:
    NativeFile file_ = kNoFile;
};

// Which file an open handle or a name is: two are the same file when
// their identities are equal.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// What opening a file for reading learns of it.
struct FileInfo {
    FileId id;
    std::int64_t size = 0;  // bytes; meaningful for a regular file only
    bool regular = false;   // false: a pipe, a FIFO, a terminal, a device
};

// Opens path for reading and takes its status. Gives kOpenError or
// kStatError (named path), with file closed; or ok.
Status openForReading(const char* path, UniqueFile& file, FileInfo& info);

// Reads n bytes at offset into `into`, from any thread at once. Gives
// kReadError on an error or when the file ends first (no system code then).
Status readAt(NativeFile file, std::uint64_t offset, void* into, std::size_t n);

// Reads what is there, up to n bytes, at the file's position: got is 0 at
// its end. Gives kReadError on an error.
Status readSome(NativeFile file, void* into, std::size_t n, std::size_t& got);

// Writes n bytes at the file's position. Gives kWriteError on any error.
Status writeAll(NativeFile file, const void* bytes, std::size_t n);

// Writes n bytes at offset, whatever the file's position (which may move).
// Gives kWriteError on any error.
Status writeAt(NativeFile file, std::uint64_t offset, const void* bytes, std::size_t n);

// Writes na bytes from a, then nb from b, at the file's position, as one
// call where the system gathers (the file sees one write of na + nb).
// Gives kWriteError on any error.
Status writeBoth(NativeFile file, const void* a, std::size_t na, const void* b, std::size_t nb);

// The identity of what standard output is. Gives ok, or kStatError when
// it is closed.
Status standardOutputId(FileId& id);

// The identity of the file a name leads to (links followed). Gives ok, or
// kStatError (named path) when there is none.
Status fileIdOfPath(const char* path, FileId& id);

// Whether the identity is the system's null device, which takes any output.
bool isNullDevice(const FileId& id);
