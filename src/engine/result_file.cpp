#include "engine/result_file.h"

#include <cstring>

#include "core/block.h"
#include "platform/durability.h"

namespace {

// The copy into a mount point goes through a buffer of this size.
constexpr std::size_t kCopyBytes = std::size_t(1) << 20;

}  // namespace

ResultFile::~ResultFile() {
    destination_.reset();
    removeTemporary(place_, temp_);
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
        // No room for a second file in the directory, but the file itself
        // may still be writable: write it in place, as a plain open would.
        if (!facts_.regular) return refuse(ResultRefusal::kNoTemporary, made.systemError);
        way_ = ResultWay::kInPlace;
        return okStatus();
    }
    way_ = ResultWay::kTemporary;
    return okStatus();
}

Status ResultFile::open() {
    if (step_ != Step::kPrepared) return stop(cannotCreate());
    if (inPlace()) {
        if (const Status opened = openDestination(); !opened.ok()) return stop(opened);
    }
    step_ = Step::kOpen;
    return okStatus();
}

Status ResultFile::openDestination() {
    if (!facts_.regular) {
        const Status opened = openInPlace(place_, facts_, false, destination_);
        return opened.ok() ? okStatus() : named(opened);
    }
    // The old bytes stay until the new ones come: the result's room is
    // reserved first, so that no byte changes when there is none.
    if (const Status opened = openInPlace(place_, facts_, true, destination_); !opened.ok()) return named(opened);
    if (const Status reserved = reserveRoom(destination_.get(), bytes_); !reserved.ok()) {
        destination_.reset();
        return named(reserved);
    }
    return okStatus();
}

Status ResultFile::write(const void* bytes, std::size_t n) {
    if (step_ != Step::kOpen) return stop(writeError());
    // A destination written in place holds each byte as soon as it is written.
    const Status written = inPlace() ? writeAll(destination_.get(), bytes, n)
                                     : writeTemporary(static_cast<const unsigned char*>(bytes), n);
    return written.ok() ? okStatus() : stop(named(written));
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

Status ResultFile::finishInPlace() {
    // A regular file drops whatever lay behind the result, and its bytes
    // are on the disk before it is reported (a cut in the middle of the
    // write leaves a mix of old and new, as no copy of either exists).
    if (facts_.regular) {
        if (const Status cut = cutFile(destination_.get(), bytes_); !cut.ok()) return named(cut);
        if (const Status synced = syncData(destination_.get()); !synced.ok()) return named(synced);
    }
    const Status closed = destination_.close();
    return closed.ok() ? okStatus() : named(closed);
}

Status ResultFile::finishTemporary() {
    // The destructor removes the temporary file on every failure.
    if (carryBytes_ != 0) {
        if (const Status tail = writeAll(temp_.file.get(), carry_, carryBytes_); !tail.ok()) return named(tail);
    }
    written_ += carryBytes_;
    carryBytes_ = 0;
    // A replacement names the new bytes only once they are on the disk,
    // and reports success only once the new name is: a power cut then
    // leaves the old file or the new one. A new file replaces nothing and
    // is left to the system's own pace, as a copy is.
    const bool replacing = facts_.exists;
    if (replacing) {
        if (const Status synced = syncData(temp_.file.get()); !synced.ok()) return named(synced);
    }
    if (const Status closed = temp_.file.close(); !closed.ok()) return named(closed);
    const Status replaced = replaceWithTemporary(place_, temp_);
    if (replaced.ok()) {
        if (!replacing) return okStatus();
        const Status synced = syncDirectory(place_.dir.get());
        return synced.ok() ? okStatus() : named(synced);
    }
    // A file that is a mount point of its own cannot be replaced, only written.
    if (replaced.kind != StatusKind::kBusy || !facts_.regular) return reworded(StatusKind::kCannotCreate, replaced);
    if (const Status copied = copyIntoPlace(); !copied.ok()) return copied;
    removeTemporary(place_, temp_);
    return finishInPlace();
}

// The finished temporary file copied into the destination itself.
Status ResultFile::copyIntoPlace() {
    UniqueFile in;
    if (const Status reopened = reopenTemporary(place_, temp_, in); !reopened.ok()) return named(reopened);
    if (const Status opened = openDestination(); !opened.ok()) return opened;
    const ByteBlock buffer = allocBytes(kCopyBytes);
    if (!buffer) return writeError();
    for (;;) {
        std::size_t got = 0;
        // The copy's own file failing to read is a fault of the write.
        if (const Status read = readSome(in.get(), buffer.get(), kCopyBytes, got); !read.ok()) {
            return reworded(StatusKind::kWriteError, read);
        }
        if (got == 0) return okStatus();
        if (const Status put = writeAll(destination_.get(), buffer.get(), got); !put.ok()) return named(put);
    }
}
