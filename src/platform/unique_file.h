// An open file as the system holds it, and its owner that closes it: a
// descriptor on POSIX, a HANDLE on Windows. Every call of the platform
// layer takes the system's own handle, so none converts it.
#pragma once

#include "core/status.h"

#if defined(_WIN32)
using NativeFile = void*;  // a HANDLE; an invalid handle is held as none
inline constexpr NativeFile kNoFile = nullptr;
#else
using NativeFile = int;  // a descriptor
inline constexpr NativeFile kNoFile = -1;
#endif

// Closes the file. Gives ok, or kWriteError when the close reports an
// error (a write may fail only there). Each system's file layer defines it.
Status closeFile(NativeFile file);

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
