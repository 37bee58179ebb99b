// The destination of a run, written without ever losing the old file.
//
// A regular destination (or a new one) is written to a hidden temporary
// file in its own directory and renamed over it only once every write and
// the close have succeeded, so a full disk, a size limit or a fault of a
// source leaves the old file exactly as it was. A file with several hard
// links (a rename would split them from it), one in a directory where no
// temporary file can be made, and anything that is not a regular file (a
// device, a FIFO, what /dev/stdout names) is written in place. A file that
// is a mount point of its own is found when the rename fails; the finished
// temporary file is then copied into it.
//
// The steps: prepareResult finds the destination and makes the temporary
// file; a destination written in place is opened by openResultInPlace,
// after the caller has read whole any source that is the same file; then
// writeResult for the bytes, and finishResult. Dropping a ResultFile
// before finishResult removes its temporary file.
#pragma once

#include <sys/stat.h>

#include <cstddef>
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
    friend int prepareResult(const char* dist, ResultFile& result);
    friend int openResultInPlace(ResultFile& result);
    friend bool writeResult(ResultFile& result, const void* bytes, std::size_t n);
    friend int finishResult(ResultFile& result);

    const char* dist_ = nullptr;  // as given, for messages
    std::string path_;            // the file to write: dist with its symbolic links followed
    std::string tempPath_;        // the temporary file, while it exists
    UniqueFd fd_;
    bool inPlace_ = false;
    bool exists_ = false;
    bool regular_ = false;
    struct stat st_ {};
};

// Finds what dist names and, where it is to be replaced, makes the
// temporary file. Gives 0, or -1 after "File '%s' cannot create.\n".
int prepareResult(const char* dist, ResultFile& result);

// Opens a destination that is written in place, emptying it. Gives 0, or
// -1 after "File '%s' cannot create.\n".
int openResultInPlace(ResultFile& result);

// Writes n bytes. Gives false on a failure (the caller says "write error").
bool writeResult(ResultFile& result, const void* bytes, std::size_t n);

// Closes the file and puts a temporary file in place of the destination.
// Gives 0, or -1 after "'%s' write error.\n" (the close failed) or
// "File '%s' cannot create.\n" (the rename failed); the temporary file is
// gone either way.
int finishResult(ResultFile& result);
