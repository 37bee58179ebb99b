// The destination of a run, written without ever losing the old file.
//
// A regular destination (or a new one) is written to a temporary file in
// its directory (made without a name on Linux, hidden elsewhere) and put
// in its place only once every write has succeeded and, for a
// replacement, once its bytes are on the disk, so a full disk, a size
// limit, a fault of a source or an interruption leaves the old file
// exactly as it was. Only a look that says nothing is there makes a new
// file: any other failure to learn what is there refuses the run.
//
// Some destinations are written in place, each for a reason of its own: a
// file with several hard links (a replacement would split them from it),
// one in a directory that has no room for a temporary file or where this
// user may make none, one that is a mount point of its own (found when the
// rename fails; the finished temporary file is then copied into it), what
// a name only the system can follow leads to (/dev/stdout opened onto a
// file, a Windows device), and anything that is not a regular file (a
// device, a FIFO). A regular file written in place is locked against other
// runs, and its old bytes are kept until the new ones are on the disk: a
// clone where the file system has them, else a copy in a scratch file
// beside it or in the system's temporary directory. On any failure, and
// on an interruption (held off while it is written, platform/interrupt.h),
// the old bytes are put back with the old size; where even that fails, the
// failure says where the copy is.
//
// A replacement is on the disk, its bytes and then its name, before
// finish reports success, and so is a regular file written in place; a
// new file is left to the system's write-back. A name that the new picture
// holds already but whose sync fails is kNotConfirmed. How the name is
// resolved and the link rule it follows: platform/destination.h.
//
// A ResultFile takes four steps, in this order, each once but write:
// prepare, open, write (any number of times), finish. A step out of turn,
// or any step after one failed, fails. A run that stops between open and
// finish for a reason of its own calls abandon. Dropping a ResultFile
// before finish has succeeded removes its temporary file and puts a
// destination written in place back as it was. Every failure is a status
// named by the destination as given, with the system's code of the call
// that failed where one did.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/status.h"
#include "platform/destination.h"
#include "platform/file_map.h"

// How the result reaches its destination; prepare decides.
enum class ResultWay : unsigned char {
    kTemporary,      // a temporary file beside it, renamed over it by finish
    kInPlace,        // the destination itself, a name in its directory
    kThroughKernel,  // what a name only the system follows leads to, opened by that name
};

// Why prepare refused a destination, for whoever explains it.
enum class ResultRefusal : unsigned char {
    kNone,
    kUnreachable,   // its directory cannot be reached, or a name only the system follows leads nowhere
    kReadOnly,      // an existing regular file this process may not write
    kNoTemporary,   // no temporary file can be made beside it (for a reason that is no lack of room or right,
                    // or for a destination that is not a regular file)
    kDirectory,     // it is a directory
    kUnknown,       // what is there cannot be learned (the look failed, and not for want of a file)
};

class ResultFile {
public:
    ResultFile() = default;
    ~ResultFile();
    ResultFile(const ResultFile&) = delete;
    ResultFile& operator=(const ResultFile&) = delete;

    // 1. Resolves dist, looks at what is there and decides the way for a
    // result of `bytes` bytes; for kTemporary, makes the temporary file. A
    // directory is refused here, as its open would refuse it. Gives ok or
    // kCannotCreate.
    Status prepare(const char* dist, std::uint64_t bytes);

    // Once prepared: the way, and whether the destination exists and
    // which file it is (a source that is the same file must be read whole
    // after open, under the lock, and before the first write when the
    // destination is written in place).
    ResultWay way() const { return way_; }
    bool inPlace() const { return way_ != ResultWay::kTemporary; }
    bool exists() const { return facts_.exists; }
    // Whether the result goes to a file it may be filled into through
    // mappings (a new file or a replacement's temporary file), and whether
    // that replaces a file on a file system that keeps its files on a disk.
    bool mayBeFilled() const { return way_ == ResultWay::kTemporary && temp_.file; }
    bool replacesOnDisk() const { return facts_.exists && !keptInMemoryOnly(temp_.file.get()); }
    const FileId& id() const { return facts_.id; }
    // After a prepare that failed: why.
    ResultRefusal refusal() const { return refusal_; }

    // 2. Opens what the bytes go to: the temporary file is open already;
    // a destination written in place is opened now, and a regular one is
    // locked, its old bytes kept and the result's room reserved. Gives
    // ok, kCannotCreate (it cannot be opened, or no scratch file for its
    // old bytes can be made), kLocked (another run writes it), kWriteError
    // (its old bytes could not be copied, or no room for the result),
    // kNoMemory or kInterrupted; the file is as it was on every failure.
    Status open();

    // 3. Writes the next n bytes. Gives ok, kWriteError, kNotRestored or
    // kInterrupted (which the process does not outlive on POSIX).
    Status write(const void* bytes, std::size_t n);

    // Or 3. instead, once open and before any write: the file the whole
    // result may be filled into through mappings of it (engine's
    // fillBands), open for reading and writing and empty: the temporary
    // file of a replacement or of a new file. kNoFile for a destination
    // written in place or through the kernel, which is written. finish
    // puts the filled file in place as it does a written one (synced whole
    // before it is named, for a replacement).
    NativeFile fillableFile() const {
        const bool fresh = step_ == Step::kOpen && way_ == ResultWay::kTemporary && written_ == 0 && carryBytes_ == 0;
        return fresh ? temp_.file.get() : kNoFile;
    }

    // 4. Puts the result in place: a temporary file is synced (for a
    // replacement), named, closed and renamed over the destination (copied
    // into it when that is a mount point of its own); a regular file
    // written in place is cut to the result's size and synced. Gives ok;
    // kWriteError or kCannotCreate with the old file as it was;
    // kNotConfirmed (the new picture has the name, its directory's sync
    // failed); kNotRestored; or kTemporaryLeft.
    Status finish();

    // Once open, for a run that stops before finish (a source's fault):
    // the destination as it was. Gives cause, or kNotRestored or
    // kTemporaryLeft when that cannot be.
    Status abandon(const Status& cause);

    // After a prepare that succeeded, for a run that writes nothing
    // (--explain): the temporary file goes now. Gives ok, or
    // kTemporaryLeft when its name could not be removed.
    Status discard();

private:
    enum class Step : unsigned char { kNew, kPrepared, kOpen, kDone };

    Status cannotCreate() const { return fail(StatusKind::kCannotCreate, dist_); }
    // A refusal of prepare, with the system's code of what was found.
    Status refuse(ResultRefusal why, std::int32_t systemError = 0) {
        refusal_ = why;
        Status status = cannotCreate();
        status.systemError = systemError;
        return status;
    }
    Status writeError() const { return fail(StatusKind::kWriteError, dist_); }
    // A failure of a platform call, named by the destination; as one of
    // `kind` where the step words it so.
    Status named(const Status& cause) const { return about(cause, dist_); }
    Status reworded(StatusKind kind, const Status& cause) const { return rewordAs(kind, dist_, cause); }
    // Ends the steps: nothing more is done but the clean-up.
    Status stop(Status status) {
        step_ = Step::kDone;
        return status;
    }

    Status decideWay();
    Status openDestination();
    Status keepOldBytes();
    Status copyBytes(NativeFile to, NativeFile from, std::uint64_t bytes);
    Status writeTemporary(const unsigned char* bytes, std::size_t n);
    Status writeInPlace(const void* bytes, std::size_t n);
    Status finishInPlace();
    Status finishTemporary();
    Status copyIntoPlace();
    // A failure of a destination written in place: its old bytes put back;
    // gives cause, or kNotRestored.
    Status putBack(const Status& cause);
    // The temporary file removed; gives cause, or kTemporaryLeft.
    Status dropTemporary(const Status& cause);
    void endInPlace();

    Step step_ = Step::kNew;
    ResultWay way_ = ResultWay::kTemporary;
    ResultRefusal refusal_ = ResultRefusal::kNone;
    const char* dist_ = nullptr;  // as given, for messages
    std::uint64_t bytes_ = 0;     // the size of the whole result
    DestPlace place_;
    DestFacts facts_;
    TempFile temp_;               // kTemporary: while it exists
    UniqueFile destination_;      // written in place: the destination itself, once open
    ScratchFile oldBytes_;        // a regular file written in place: the copy of its old bytes
    bool keptOld_ = false;        // oldBytes_ holds them
    bool changed_ = false;        // a byte or the size of the destination may differ from the old
    bool deferred_ = false;       // the interruptions are held off while it is written

    // A temporary file is written in whole pages: what a write leaves past
    // the last page boundary waits here for the next one (or for finish).
    // Writes that start on a page let the page cache fill the file in
    // large pieces; the header's odd length would put every band at an
    // odd offset and split each of them.
    static constexpr std::size_t kPageBytes = 4096;
    std::uint64_t written_ = 0;  // bytes in the temporary file, or in the destination written in place
    std::size_t carryBytes_ = 0;
    unsigned char carry_[kPageBytes];
};
