// The destination of a run, written without ever losing the old file.
//
// A regular destination (or a new one) is written to a hidden temporary
// file in its directory and put in its place only once every write and
// the close have succeeded, so a full disk, a size limit, a fault of a
// source or an interruption leaves the old file exactly as it was. A file
// with several hard links (a replacement would split them from it), one in
// a directory where no temporary file can be made, and anything that is
// not a regular file (a device, a FIFO, what /dev/stdout names) is written
// in place. An existing regular file written in place is not emptied
// first: the result's room is reserved, so a full disk or a size limit
// fails before any byte changes, and the file is cut to the result's size
// at the end. A file that is a mount point of its own is found when the
// replacement fails; the finished temporary file is then copied into it
// the same way. A replacement is on the disk, its bytes and then its name,
// before finishResult reports success, and so is a regular file written in
// place; a new file is left to the system's write-back. How the name is
// resolved and the link rule it follows: platform/destination.h.
//
// The steps: prepareResult resolves the destination and makes the
// temporary file; a destination written in place is opened by
// openResultInPlace, after the caller has read whole any source that is
// the same file; then writeResult for the bytes, and finishResult.
// Dropping a ResultFile before finishResult removes its temporary file.
// Every failure is a status named by the destination as given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/status.h"
#include "platform/destination.h"

class ResultFile {
public:
    ResultFile() = default;
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // True when the destination is written in place rather than replaced.
    bool inPlace() const { return inPlace_; }
    // Whether the destination exists, and which file it is.
    bool exists() const { return facts_.exists; }
    const FileId& id() const { return facts_.id; }

private:
    friend Status prepareResult(const char* dist, std::uint64_t bytes, ResultFile& result);
    friend Status openResultInPlace(ResultFile& result);
    friend Status writeResult(ResultFile& result, const void* bytes, std::size_t n);
    friend Status finishResult(ResultFile& result);
    friend Status copyIntoPlace(ResultFile& result);
    friend Status closeInPlace(ResultFile& result);

    Status cannotCreate() const { return fail(StatusKind::kCannotCreate, dist_); }
    Status writeError() const { return fail(StatusKind::kWriteError, dist_); }

    const char* dist_ = nullptr;  // as given, for messages
    std::uint64_t bytes_ = 0;     // the size of the whole result
    DestPlace place_;
    DestFacts facts_;
    TempFile temp_;               // while it exists
    UniqueFd fd_;                 // the destination itself, written in place
    bool inPlace_ = false;

    // A temporary file is written in whole pages: what a write leaves past
    // the last page boundary waits here for the next one (or for
    // finishResult). Writes that start on a page let the page cache fill
    // the file in large pieces; the header's odd length would put every
    // band at an odd offset and split each of them.
    static constexpr std::size_t kPageBytes = 4096;
    std::uint64_t written_ = 0;  // bytes in the temporary file
    std::size_t carryBytes_ = 0;
    unsigned char carry_[kPageBytes];
};

// Resolves dist and, where it is to be replaced, makes the temporary file
// for a result of `bytes` bytes. Gives ok or kCannotCreate.
Status prepareResult(const char* dist, std::uint64_t bytes, ResultFile& result);

// Opens a destination that is written in place. A regular file gets the
// result's room reserved. Gives ok, kCannotCreate (it cannot be opened) or
// kWriteError (no room for the result: the file is left as it was).
Status openResultInPlace(ResultFile& result);

// Writes n bytes. Gives ok or kWriteError.
Status writeResult(ResultFile& result, const void* bytes, std::size_t n);

// Cuts a regular file written in place to the result's size, closes the
// file and puts a temporary file in place of the destination. Gives ok,
// kWriteError (a write, the cut or the close failed) or kCannotCreate (the
// replacement failed); the temporary file is gone either way.
Status finishResult(ResultFile& result);
