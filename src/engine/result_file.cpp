#include "engine/result_file.h"

#include <cstring>

#include "core/block.h"
#include "platform/durability.h"
#include "platform/interrupt.h"
#include "platform/system_error.h"

namespace {

// Copies of old bytes, and the copy into a mount point, go through a
// buffer of this size.
constexpr std::size_t kCopyBytes = std::size_t(1) << 20;

// Where a kNotRestored status says the old bytes are (its value[2]).
constexpr std::int64_t kKeptNowhere = 0;
constexpr std::int64_t kKeptBeside = 1;
constexpr std::int64_t kKeptInSystemTemporary = 2;
constexpr std::int64_t kKeptBesideLinkedFile = 3;

}  // namespace

ResultFile::~ResultFile() {
    // A run that did not finish leaves the destination as it was.
    if (changed_) (void)putBack(okStatus());
    endInPlace();
    (void)removeTemporary(place_, temp_);
}

Status ResultFile::prepare(const char* dist, std::uint64_t bytes) {
    dist_ = dist;
    if (step_ != Step::kNew) return stop(cannotCreate());
    bytes_ = bytes;
    if (const Status resolved = resolveDestination(dist, place_); !resolved.ok()) {
        return stop(refuse(ResultRefusal::kUnreachable, resolved.systemError));
    }
    facts_ = inspectDestination(place_);
    if (const Status decided = decideWay(); !decided.ok()) return stop(decided);
    step_ = Step::kPrepared;
    return okStatus();
}

Status ResultFile::decideWay() {
    // Only a look that says nothing is there makes a new file: a look that
    // failed otherwise could hide a file this run would replace or split.
    if (!facts_.exists && !systemErrorIsNoSuchFile(facts_.systemError)) {
        return refuse(ResultRefusal::kUnknown, facts_.systemError);
    }
    // No result is written to a directory (its open would refuse it).
    if (facts_.exists && facts_.directory) return refuse(ResultRefusal::kDirectory);
    // What /dev/stdout and its kind lead to is written where the system opens it.
    if (!place_.inDirectory()) {
        if (!facts_.exists) return refuse(ResultRefusal::kUnreachable, facts_.systemError);
        way_ = ResultWay::kThroughKernel;
        return okStatus();
    }
    // A device, a FIFO; and a file whose hard links a replacement would split from it.
    if ((facts_.exists && !facts_.regular) || (facts_.regular && facts_.links > 1)) {
        way_ = ResultWay::kInPlace;
        return okStatus();
    }
    // A file its owner made read-only is not replaced behind their back.
    if (facts_.regular && !facts_.writable) return refuse(ResultRefusal::kReadOnly, facts_.systemError);
    if (const Status made = makeTemporary(place_, facts_, temp_); !made.ok()) {
        // No room for a second file in the directory, or no right to make
        // one, but the file itself may still be writable: written in place,
        // its old bytes kept elsewhere. Any other failure refuses the run.
        if (!facts_.regular || !systemErrorIsNoRoomOrRight(made.systemError)) {
            return refuse(ResultRefusal::kNoTemporary, made.systemError);
        }
        way_ = ResultWay::kInPlace;
        return okStatus();
    }
    way_ = ResultWay::kTemporary;
    return okStatus();
}

Status ResultFile::open() {
    if (step_ != Step::kPrepared) return stop(cannotCreate());
    if (inPlace()) {
        if (const Status opened = openDestination(); !opened.ok()) {
            endInPlace();
            return stop(opened);
        }
    }
    step_ = Step::kOpen;
    return okStatus();
}

Status ResultFile::openDestination() {
    if (!facts_.regular) {
        const Status opened = openInPlace(place_, facts_, destination_);
        return opened.ok() ? okStatus() : named(opened);
    }
    // From here until the new bytes are on the disk or the old ones back,
    // an interruption waits: it never finds a mix of the two.
    deferInterrupts();
    deferred_ = true;
    if (const Status opened = openInPlace(place_, facts_, destination_); !opened.ok()) return named(opened);
    if (const Status kept = keepOldBytes(); !kept.ok()) return kept;
    if (interruptPending()) return putBack(fail(StatusKind::kInterrupted, dist_));
    // The result's room is reserved before the first byte changes, so that
    // a full disk fails here; a reservation that fails may have grown the file.
    changed_ = true;
    if (const Status reserved = reserveRoom(destination_.get(), bytes_); !reserved.ok()) {
        return putBack(named(reserved));
    }
    return okStatus();
}

// The old bytes of the destination into a scratch file: a clone, else a
// copy; beside the destination where one can be made there and hold them,
// else in the system's temporary directory.
Status ResultFile::keepOldBytes() {
    Status failed = cannotCreate();
    for (const bool beside : {true, false}) {
        if (beside && !place_.inDirectory()) continue;
        if (const Status made = makeScratch(place_, beside, oldBytes_); !made.ok()) {
            failed = reworded(StatusKind::kCannotCreate, made);
            continue;
        }
        const NativeFile copy = oldBytes_.temp.file.get();
        if (cloneWhole(copy, destination_.get())) {
            keptOld_ = true;
            return okStatus();
        }
        failed = copyBytes(copy, destination_.get(), facts_.size);
        if (failed.ok()) {
            keptOld_ = true;
            return okStatus();
        }
        dropScratch(oldBytes_);
    }
    return failed;
}

// The first `bytes` bytes of `from` into `to`, from their start.
Status ResultFile::copyBytes(NativeFile to, NativeFile from, std::uint64_t bytes) {
    const ByteBlock buffer = allocBytes(kCopyBytes);
    if (!buffer) return fail(StatusKind::kNoMemory);
    for (std::uint64_t at = 0; at < bytes;) {
        const std::size_t n = bytes - at < kCopyBytes ? std::size_t(bytes - at) : kCopyBytes;
        if (const Status read = readAt(from, at, buffer.get(), n); !read.ok()) {
            return reworded(StatusKind::kWriteError, read);
        }
        if (const Status put = writeAt(to, at, buffer.get(), n); !put.ok()) return named(put);
        at += n;
    }
    return okStatus();
}

Status ResultFile::putBack(const Status& cause) {
    if (!changed_) {
        endInPlace();
        return cause;
    }
    const NativeFile file = destination_.get();
    const NativeFile copy = oldBytes_.temp.file.get();
    bool back = keptOld_ && file != kNoFile;
    if (back && !cloneWhole(file, copy)) back = copyBytes(file, copy, facts_.size).ok();
    back = back && cutFile(file, facts_.size).ok();
    // Back as every reader sees it; the sync is asked for, but a disk that
    // refuses it refused the new bytes' too, and no more can be done.
    if (back) (void)syncData(file);
    changed_ = false;
    if (back) {
        endInPlace();
        return cause;
    }
    // The copy stays where it is, named, for whoever puts it back by hand.
    Status lost = reworded(StatusKind::kNotRestored, cause);
    if (keptOld_ && keepScratch(oldBytes_).ok()) {
        putShortName(lost, oldBytes_.temp.name);
        lost.value[2] = !oldBytes_.beside    ? kKeptInSystemTemporary
                        : place_.throughLink ? kKeptBesideLinkedFile
                                             : kKeptBeside;
    } else {
        lost.value[2] = kKeptNowhere;
    }
    keptOld_ = false;
    endInPlace();
    return lost;
}

// Done with a destination written in place: the copy goes, the lock with
// the destination's close, and an interruption that came meanwhile ends
// the run now.
void ResultFile::endInPlace() {
    if (keptOld_) dropScratch(oldBytes_);
    keptOld_ = false;
    changed_ = false;
    destination_.reset();
    if (deferred_) {
        deferred_ = false;
        allowInterrupts();
    }
}

Status ResultFile::dropTemporary(const Status& cause) {
    // A new file linked at the destination's name has no name of its own
    // (temp_.name is empty): the status then carries none, and the message
    // names the destination.
    char name[kTempNameBytes];
    std::memcpy(name, temp_.name, sizeof name);
    if (removeTemporary(place_, temp_).ok()) return cause;
    Status left = reworded(StatusKind::kTemporaryLeft, cause);
    putShortName(left, name);
    return left;
}

Status ResultFile::write(const void* bytes, std::size_t n) {
    if (step_ != Step::kOpen) return stop(writeError());
    if (inPlace()) return writeInPlace(bytes, n);
    const Status written = writeTemporary(static_cast<const unsigned char*>(bytes), n);
    return written.ok() ? okStatus() : stop(dropTemporary(named(written)));
}

Status ResultFile::writeInPlace(const void* bytes, std::size_t n) {
    if (!facts_.regular) {
        const Status written = writeAll(destination_.get(), bytes, n);
        return written.ok() ? okStatus() : stop(named(written));
    }
    if (interruptPending()) return stop(putBack(fail(StatusKind::kInterrupted, dist_)));
    if (const Status written = writeAt(destination_.get(), written_, bytes, n); !written.ok()) {
        return stop(putBack(named(written)));
    }
    written_ += n;
    return okStatus();
}

Status ResultFile::writeTemporary(const unsigned char* p, std::size_t n) {
    if (n == 0) return okStatus();
    const NativeFile file = temp_.file.get();
    if (written_ == 0 && carryBytes_ == 0) {
        // The first bytes (the header) go out at once, so that a file that
        // takes no byte at all fails on them; from the first band on, every
        // write ends on a page.
        if (const Status first = writeAll(file, p, n); !first.ok()) return first;
        written_ = n;
        return okStatus();
    }
    const std::uint64_t end = written_ + carryBytes_ + n;
    const std::uint64_t pageEnd = end - end % kPageBytes;
    if (pageEnd <= written_) {
        std::memcpy(carry_ + carryBytes_, p, n);
        carryBytes_ += n;
        return okStatus();
    }
    const std::size_t now = std::size_t(pageEnd - written_) - carryBytes_;
    if (const Status both = writeBoth(file, carry_, carryBytes_, p, now); !both.ok()) return both;
    // A replacement is synced at the end: its pages start for the disk as
    // they come, so that the sync waits for the last band's alone.
    if (facts_.exists) startWriteBack(file, written_, pageEnd - written_);
    written_ = pageEnd;
    carryBytes_ = n - now;
    std::memcpy(carry_, p + now, carryBytes_);
    return okStatus();
}

Status ResultFile::finish() {
    if (step_ != Step::kOpen) return stop(writeError());
    return stop(inPlace() ? finishInPlace() : finishTemporary());
}

Status ResultFile::abandon(const Status& cause) {
    if (step_ != Step::kOpen) return cause;
    step_ = Step::kDone;
    if (inPlace()) return putBack(cause);
    return dropTemporary(cause);
}

Status ResultFile::discard() {
    step_ = Step::kDone;
    return dropTemporary(okStatus());
}

Status ResultFile::finishInPlace() {
    if (!facts_.regular) {
        const Status closed = destination_.close();
        return closed.ok() ? okStatus() : named(closed);
    }
    // The file drops whatever lay behind the result, and its bytes are on
    // the disk before the copy of the old ones goes.
    if (interruptPending()) return putBack(fail(StatusKind::kInterrupted, dist_));
    if (const Status cut = cutFile(destination_.get(), bytes_); !cut.ok()) return putBack(named(cut));
    if (const Status synced = syncData(destination_.get()); !synced.ok()) return putBack(named(synced));
    // Synced, the new bytes no longer depend on the close.
    changed_ = false;
    endInPlace();
    return okStatus();
}

Status ResultFile::finishTemporary() {
    // Every failure removes the temporary file, and says so where it stays.
    if (carryBytes_ != 0) {
        if (const Status tail = writeAll(temp_.file.get(), carry_, carryBytes_); !tail.ok()) {
            return dropTemporary(named(tail));
        }
    }
    written_ += carryBytes_;
    carryBytes_ = 0;
    // A replacement names the new bytes only once they are on the disk,
    // and reports success only once the new name is: a power cut then
    // leaves the old file or the new one. A new file replaces nothing and
    // is left to the system's own pace, as a copy is.
    const bool replacing = facts_.exists;
    if (replacing) {
        if (const Status synced = syncData(temp_.file.get()); !synced.ok()) return dropTemporary(named(synced));
    }
    // Named only now that it is whole: until here, nothing of it stays
    // whatever ends the run (on Linux). A new file takes the destination's
    // name at once, where it can.
    if (!replacing) {
        const Status direct = nameAsDestination(place_, temp_);
        if (direct.ok()) {
            if (const Status closed = temp_.file.close(); !closed.ok()) return dropTemporary(named(closed));
            forgetTemporary(temp_);
            return okStatus();
        }
        if (direct.kind != StatusKind::kBusy) return dropTemporary(reworded(StatusKind::kCannotCreate, direct));
    }
    // A file with its name from the start is closed before the rename; one
    // without gets its name in the rename's own step, and is closed after.
    const bool namedBefore = temp_.exists();
    if (namedBefore) {
        if (const Status closed = temp_.file.close(); !closed.ok()) return dropTemporary(named(closed));
    }
    const Status replaced = replaceWithTemporary(place_, temp_);
    if (replaced.ok()) {
        // The new picture has the name: a failure now cannot keep the old
        // one. Its bytes are on the disk already where it replaced a file.
        const Status closed = namedBefore ? okStatus() : temp_.file.close();
        if (!replacing) return closed.ok() ? okStatus() : reworded(StatusKind::kNotConfirmed, closed);
        const Status synced = syncDirectory(place_.dir.get());
        return synced.ok() ? okStatus() : reworded(StatusKind::kNotConfirmed, synced);
    }
    temp_.file.reset();
    // A file that is a mount point of its own cannot be replaced, only written.
    if (replaced.kind != StatusKind::kBusy || !facts_.regular) {
        return dropTemporary(reworded(StatusKind::kCannotCreate, replaced));
    }
    if (const Status copied = copyIntoPlace(); !copied.ok()) return dropTemporary(copied);
    if (const Status removed = dropTemporary(okStatus()); !removed.ok()) {
        (void)putBack(okStatus());
        return removed;
    }
    return finishInPlace();
}

// The finished temporary file copied into the destination itself, its old
// bytes kept as for any file written in place.
Status ResultFile::copyIntoPlace() {
    UniqueFile in;
    if (const Status reopened = reopenTemporary(place_, temp_, in); !reopened.ok()) return named(reopened);
    if (const Status opened = openDestination(); !opened.ok()) {
        endInPlace();
        return opened;
    }
    const ByteBlock buffer = allocBytes(kCopyBytes);
    if (!buffer) return putBack(fail(StatusKind::kNoMemory));
    written_ = 0;
    for (;;) {
        std::size_t got = 0;
        // The copy's own file failing to read is a fault of the write.
        if (const Status read = readSome(in.get(), buffer.get(), kCopyBytes, got); !read.ok()) {
            return putBack(reworded(StatusKind::kWriteError, read));
        }
        if (got == 0) return okStatus();
        if (interruptPending()) return putBack(fail(StatusKind::kInterrupted, dist_));
        if (const Status put = writeAt(destination_.get(), written_, buffer.get(), got); !put.ok()) {
            return putBack(named(put));
        }
        written_ += got;
    }
}
