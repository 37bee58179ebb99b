// The system's side of writing a destination: finding where a name leads,
// making a temporary file beside it, putting that in its place, and
// opening and sizing a file written in place. engine/result_file.h decides
// which of these a run takes. A failure holds the system's code of the
// call that failed (platform/system_error.h), or none where this layer
// refuses of its own (a link rule, a file that is not the one inspected).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/status.h"
#include "platform/file_io.h"
#include "platform/temp_name.h"

// The longest name within a directory that a destination may have, in
// bytes: as long as a whole name the command line takes (259). A POSIX
// system holds 255 at most; Windows 255 UTF-16 units, which may take more
// bytes in UTF-8.
constexpr std::size_t kMaxLeafName = 259;

// How a destination is reached.
enum class PlaceKind : unsigned char {
    kInDirectory,  // a name in a directory held open: a temporary file can be made beside it
    kKernelLink,   // POSIX: a link only the kernel can follow (/dev/stdout, /dev/fd/N), opened through it
    kDevice,       // Windows: a device ("NUL", "\\.\..."), opened by the system's own name of it
};

// Where a destination lies once every link on the way is followed: its
// directory, held open, and its name there. A kernel link's directory is
// the one that holds the link; a device has none.
struct DestPlace {
    UniqueFile dir;
    char name[kMaxLeafName + 1] = {};
    PlaceKind kind = PlaceKind::kInDirectory;
    // The name's last part was a link, followed: dir is the directory of
    // the file it leads to, which the name as given does not tell.
    bool throughLink = false;

    bool inDirectory() const { return kind == PlaceKind::kInDirectory; }
};

// What lies at the place now.
struct DestFacts {
    bool exists = false;
    bool regular = false;    // a regular file (not a device, a FIFO, a directory)
    bool fifo = false;       // a FIFO or a pipe
    bool directory = false;  // a directory, which no result can be written to
    bool writable = false;   // this process may write it
    std::uint64_t links = 0; // hard links of a regular file
    FileId id;
    // What a replacement keeps of the file it replaces. POSIX: the
    // permission bits (07777), the owner and the group; Windows: the
    // attributes it takes over (hidden, system, archive, not indexed).
    // The other system's fields stay 0.
    std::uint32_t permissions = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    std::uint32_t attributes = 0;
    // A regular file's size and the moment of its last change as the
    // system counts it (POSIX: st_ctim in nanoseconds; Windows:
    // FILE_BASIC_INFO's ChangeTime), which an open for writing in place
    // must find again.
    std::uint64_t size = 0;
    std::int64_t changed = 0;
    // The system's code of the look that failed, or 0: why nothing was
    // found there (exists is false: only a code that says nothing is
    // there, platform/system_error.h, means a new file), or why it may
    // not be written.
    std::int32_t systemError = 0;
};

// A temporary file made beside the destination, while it exists. On
// Linux it is made without a name (O_TMPFILE), so that nothing is left of
// it whatever ends the run, and named only once it is whole; elsewhere,
// and where the file system cannot, it has its hidden name from the start.
// Either way it is a plain regular file, open for reading and writing.
struct TempFile {
    char name[kTempNameBytes] = {};  // "" while it has no name
    UniqueFile file;
    FileId id;  // the file made, which the name must still hold when reopened
    bool atDestination = false;  // it holds the destination's own name (a new file linked there)

    bool exists() const { return name[0] != '\0'; }  // it has a hidden name
};

// A copy of the old bytes of a file written in place, kept until the new
// ones are on the disk: in the destination's directory (beside) or in the
// system's temporary directory; without a name on Linux, like a
// temporary file.
struct ScratchFile {
    TempFile temp;
    UniqueFile dir;       // the directory that holds it (or will hold its name)
    bool beside = false;  // in the destination's directory
};

// Follows dist link by link. A symbolic link that sits in a sticky,
// world-writable directory and belongs neither to this user nor to that
// directory's owner is refused, whatever the kernel's own protection is
// set to, and so is a loop or a directory that cannot be opened. Gives ok
// or kCannotCreate, with the system's code where one of its calls failed
// (none where the walk's own rule refused).
Status resolveDestination(const char* dist, DestPlace& place);

// What is at the place now.
DestFacts inspectDestination(const DestPlace& place);

// Makes a new temporary file in the place's directory; one with a name is
// armed so that an interruption removes it (platform/interrupt.h). A
// replacement gets the old file's owner, group and permission bits: the
// owner and group where the system lets this user give them (else the
// group alone, else neither), the bits always, or the temporary file is
// refused. A new file gets what a plain create gives. Only a place in a
// directory has one. Gives ok or kCannotCreate.
Status makeTemporary(const DestPlace& place, const DestFacts& facts, TempFile& temp);

// For a new file: gives a temporary file made without a name the
// destination's own name, which nothing may have (linkat, so that no
// moment leaves a name of the run's own), armed so that an interruption
// before forgetTemporary removes it. Gives ok; kBusy where it cannot be
// done so (a file has the name since, the temporary file has a name of
// its own, the system cannot name such a file): the rename is the way
// then; or kCannotCreate.
Status nameAsDestination(const DestPlace& place, TempFile& temp);

// The temporary file has become the destination: its clean-up is
// disarmed and its name forgotten. Its file is to be closed first.
void forgetTemporary(TempFile& temp);

// Closes the temporary file and removes its name, if any (the
// destination's own, after nameAsDestination), and disarms its clean-up.
// Gives ok, or kWriteError when the name could not be removed: the file
// then stays, under the destination's name where temp.atDestination is
// set, else under the name temp.name still holds.
Status removeTemporary(const DestPlace& place, TempFile& temp);

// The system's temporary directory, where a scratch file goes when none
// can be made beside the destination ("/tmp"; Windows: the user's
// temporary folder, without its last separator), and the separators of
// a path's parts ("/"; Windows: "\\/").
const char* systemTemporaryDirectory();
const char* pathSeparators();

// Makes an empty scratch file for a copy of the destination's old bytes,
// readable and writable by this user alone: beside, in the place's
// directory; else in the system's temporary directory. Gives ok or
// kCannotCreate.
Status makeScratch(const DestPlace& place, bool beside, ScratchFile& scratch);

// Lets the scratch file stay, with a name (given now where it had none):
// the run could not put the old bytes back. Gives ok, or kCannotCreate
// when no name could be given (the copy goes with its descriptor).
Status keepScratch(ScratchFile& scratch);

// Closes the scratch file and removes it.
void dropScratch(ScratchFile& scratch);

// Makes `to` share the blocks of the whole of `from`, as a clone
// (FICLONE on Btrfs and XFS): true when done, to then holding from's bytes
// from its start (and at least its size); false where the file system or
// the system has no clones, or the clone failed.
bool cloneWhole(NativeFile to, NativeFile from);

// Renames the temporary file over the destination and forgets it, as one
// step as far as an interruption can tell; one made without a name is
// given its hidden name in the same step (its file still open, closed
// after), one with a name of its own is closed already. Gives ok; kBusy
// when the destination is a mount point of its own (it can then only be
// written in place); or kCannotCreate. The temporary file stays on a
// failure, with its hidden name.
Status replaceWithTemporary(const DestPlace& place, TempFile& temp);

// Opens the temporary file again for reading.
Status reopenTemporary(const DestPlace& place, const TempFile& temp, UniqueFile& file);

// Opens the destination itself for writing, without waiting for a reader
// of a FIFO that was not inspected as one; it must be what facts says was
// there (the same file, of the same kind), else nothing is changed. A
// regular file is opened for reading too, so that its old bytes can be
// kept, and locked, so that no other run writes it meanwhile: an open
// file description lock on Linux, a record lock elsewhere, LockFileEx on
// Windows, exclusive, on the whole file, not waited for; it must then be
// unchanged since it was inspected (its size and its change time). Gives
// ok, kLocked (another run holds the lock) or kCannotCreate.
Status openInPlace(const DestPlace& place, const DestFacts& facts, UniqueFile& file);

// Makes sure an open regular file can take `bytes` bytes before any of its
// bytes changes: a file-size limit shorter than that fails, and the room is
// reserved where the file system can (elsewhere the write goes on
// unreserved). On a failure the file is as it was. Gives ok or kWriteError.
Status reserveRoom(NativeFile file, std::uint64_t bytes);

// Cuts an open regular file to `bytes` bytes. Gives ok or kWriteError.
Status cutFile(NativeFile file, std::uint64_t bytes);
