#include "engine/result_file.h"

#include <cstring>

#include "core/block.h"
#include "platform/durability.h"
#include "platform/write_back.h"

namespace {

// The copy into a mount point goes through a buffer of this size.
constexpr std::size_t kCopyBytes = std::size_t(1) << 20;

}  // namespace

ResultFile::~ResultFile() {
    fd_.reset();
    removeTemporary(place_, temp_);
}

Status prepareResult(const char* dist, std::uint64_t bytes, ResultFile& result) {
    result.dist_ = dist;
    result.bytes_ = bytes;
    if (!resolveDestination(dist, result.place_).ok()) return result.cannotCreate();
    result.facts_ = inspectDestination(result.place_);
    const DestFacts& facts = result.facts_;
    // What /dev/stdout and its kind lead to is written where the kernel opens it.
    if (result.place_.viaKernel) {
        if (!facts.exists) return result.cannotCreate();
        result.inPlace_ = true;
        return okStatus();
    }
    // A device, a FIFO; and a file whose hard links a replacement would split from it.
    if ((facts.exists && !facts.regular) || (facts.regular && facts.links > 1)) {
        result.inPlace_ = true;
        return okStatus();
    }
    // A file its owner made read-only is not replaced behind their back.
    if (facts.regular && !facts.writable) return result.cannotCreate();
    if (!makeTemporary(result.place_, facts, result.temp_).ok()) {
        // No room for a second file in the directory, but the file itself
        // may still be writable: write it in place, as a plain open would.
        if (!facts.regular) return result.cannotCreate();
        result.inPlace_ = true;
    }
    return okStatus();
}

Status openResultInPlace(ResultFile& result) {
    if (!result.facts_.regular) {
        return openInPlace(result.place_, result.facts_, false, result.fd_).ok() ? okStatus() : result.cannotCreate();
    }
    // The old bytes stay until the new ones come: the result's room is
    // reserved first, so that no byte changes when there is none.
    if (!openInPlace(result.place_, result.facts_, true, result.fd_).ok()) return result.cannotCreate();
    if (!reserveRoom(result.fd_.get(), result.bytes_).ok()) {
        result.fd_.reset();
        return result.writeError();
    }
    return okStatus();
}

Status writeResult(ResultFile& result, const void* bytes, std::size_t n) {
    // A destination written in place holds each byte as soon as it is written.
    if (!result.temp_.fd) return writeAll(result.fd_.get(), bytes, n).ok() ? okStatus() : result.writeError();
    if (n == 0) return okStatus();
    const int fd = result.temp_.fd.get();
    const auto* p = static_cast<const unsigned char*>(bytes);
    if (result.written_ == 0 && result.carryBytes_ == 0) {
        // The first bytes (the header) go out at once, so that a file that
        // takes no byte at all fails on them; from the first band on, every
        // write ends on a page.
        if (!writeAll(fd, p, n).ok()) return result.writeError();
        result.written_ = n;
        return okStatus();
    }
    constexpr std::size_t kPage = ResultFile::kPageBytes;
    const std::uint64_t end = result.written_ + result.carryBytes_ + n;
    const std::uint64_t pageEnd = end - end % kPage;
    if (pageEnd <= result.written_) {
        std::memcpy(result.carry_ + result.carryBytes_, p, n);
        result.carryBytes_ += n;
        return okStatus();
    }
    const std::size_t now = std::size_t(pageEnd - result.written_) - result.carryBytes_;
    if (!writeBoth(fd, result.carry_, result.carryBytes_, p, now).ok()) return result.writeError();
    // A replacement is synced at the end: its pages start for the disk as
    // they come, so that the sync waits for the last band's alone.
    if (result.facts_.exists) startWriteBack(fd, result.written_, pageEnd - result.written_);
    result.written_ = pageEnd;
    result.carryBytes_ = n - now;
    std::memcpy(result.carry_, p + now, result.carryBytes_);
    return okStatus();
}

// Closes a destination written in place; a regular file's bytes are on
// the disk first (a cut in the middle of the write leaves a mix of old and
// new, as no copy of either exists).
Status closeInPlace(ResultFile& result) {
    if (result.facts_.regular && !syncData(result.fd_.get()).ok()) return result.writeError();
    return result.fd_.close() ? okStatus() : result.writeError();
}

// The finished temporary file copied into the destination itself.
Status copyIntoPlace(ResultFile& result) {
    UniqueFd in;
    if (!reopenTemporary(result.place_, result.temp_, in).ok()) return result.cannotCreate();
    if (const Status opened = openResultInPlace(result); !opened.ok()) return opened;
    const ByteBlock buffer = allocBytes(kCopyBytes);
    if (!buffer) return result.writeError();
    for (;;) {
        std::size_t got = 0;
        if (!readSome(in.get(), buffer.get(), kCopyBytes, got).ok()) return result.writeError();
        if (got == 0) return okStatus();
        if (!writeAll(result.fd_.get(), buffer.get(), got).ok()) return result.writeError();
    }
}

Status finishResult(ResultFile& result) {
    if (result.temp_.name[0] == '\0') {
        // In place: a regular file drops whatever lay behind the result.
        if (result.facts_.regular && !cutFile(result.fd_.get(), result.bytes_).ok()) return result.writeError();
        return closeInPlace(result);
    }
    // The destructor removes the temporary file on every failure.
    if (result.carryBytes_ != 0 && !writeAll(result.temp_.fd.get(), result.carry_, result.carryBytes_).ok()) {
        return result.writeError();
    }
    result.written_ += result.carryBytes_;
    result.carryBytes_ = 0;
    // A replacement names the new bytes only once they are on the disk,
    // and reports success only once the new name is: a power cut then
    // leaves the old file or the new one. A new file replaces nothing and
    // is left to the system's own pace, as a copy is.
    const bool replacing = result.facts_.exists;
    if (replacing && !syncData(result.temp_.fd.get()).ok()) return result.writeError();
    if (!result.temp_.fd.close()) return result.writeError();
    bool busy = false;
    if (replaceWithTemporary(result.place_, result.temp_, busy).ok()) {
        return !replacing || syncDirectory(result.place_.dir.get()).ok() ? okStatus() : result.writeError();
    }
    // A file that is a mount point of its own cannot be replaced, only written.
    if (result.facts_.regular && busy) {
        if (const Status copied = copyIntoPlace(result); !copied.ok()) return copied;
        removeTemporary(result.place_, result.temp_);
        if (!cutFile(result.fd_.get(), result.bytes_).ok()) return result.writeError();
        return closeInPlace(result);
    }
    return result.cannotCreate();
}
