// The destination of a run, written without ever losing the old file.
//
// The destination's name is resolved here, link by link, relative to open
// directories: a symbolic link that sits in a sticky, world-writable
// directory (/tmp) and belongs neither to this user nor to that
// directory's owner is refused, whatever the kernel's own link protection
// is set to, so nobody can plant a link that makes this program replace or
// create a file elsewhere. Links under /proc (/dev/stdout, /dev/fd/N) are
// left to the kernel. The final directory stays open, and every file is
// made, written and renamed relative to it.
//
// A regular destination (or a new one) is written to a hidden temporary
// file in its directory and renamed over it only once every write and the
// close have succeeded, so a full disk, a size limit, a fault of a source
// or an interruption (interrupt.h) leaves the old file exactly as it was.
// A file with several hard links (a rename would split them from it), one
// in a directory where no temporary file can be made, and anything that is
// not a regular file (a device, a FIFO, what /dev/stdout names) is written
// in place. An existing regular file written in place is not emptied
// first: the result's size is reserved (fallocate), so a full disk or a
// size limit fails before any byte changes, and the file is cut to the
// result's size at the end. A file that is a mount point of its own is
// found when the rename fails; the finished temporary file is then copied
// into it the same way.
//
// The steps: prepareResult resolves the destination and makes the
// temporary file; a destination written in place is opened by
// openResultInPlace, after the caller has read whole any source that is
// the same file; then writeResult for the bytes, and finishResult.
// Dropping a ResultFile before finishResult removes its temporary file.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/unique_fd.h"

class ResultFile {
public:
    ResultFile() = default;
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // True when the destination is written in place rather than replaced.
    bool inPlace() const { return inPlace_; }
    // An existing destination and its status (device, inode, links, mode).
    bool exists() const { return exists_; }
    const struct stat& status() const { return st_; }

private:
    friend int prepareResult(const char* dist, std::uint64_t bytes, ResultFile& result);
    friend int openResultInPlace(ResultFile& result);
    friend bool writeResult(ResultFile& result, const void* bytes, std::size_t n);
    friend int finishResult(ResultFile& result);
    friend int copyIntoPlace(ResultFile& result);

    void dropTemporary();

    const char* dist_ = nullptr;  // as given, for messages
    std::uint64_t bytes_ = 0;     // the size of the whole result
    UniqueFd dir_;                // the directory the destination is in
    std::string name_;            // its name there
    bool viaKernel_ = false;      // reached through a link under /proc
    std::string tempName_;        // the temporary file in dir_, while it exists
    UniqueFd fd_;
    bool inPlace_ = false;
    bool exists_ = false;
    bool regular_ = false;
    struct stat st_ {};
};

// Resolves dist and, where it is to be replaced, makes the temporary file
// for a result of `bytes` bytes. Gives 0, or -1 after
// "File '%s' cannot create.\n".
int prepareResult(const char* dist, std::uint64_t bytes, ResultFile& result);

// Opens a destination that is written in place. A regular file gets the
// result's size reserved. Gives 0, or -1 after "File '%s' cannot create.\n"
// (it cannot be opened) or "'%s' write error.\n" (no room for the result:
// the file is left as it was).
int openResultInPlace(ResultFile& result);

// Writes n bytes. Gives false on a failure (the caller says "write error").
bool writeResult(ResultFile& result, const void* bytes, std::size_t n);

// Cuts a regular file written in place to the result's size, closes the
// file and puts a temporary file in place of the destination. Gives 0, or
// -1 after "'%s' write error.\n" (a write, the cut or the close failed) or
// "File '%s' cannot create.\n" (the rename failed); the temporary file is
// gone either way.
int finishResult(ResultFile& result);
