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
    // The system's code of the look that failed, or 0: why nothing was
    // found there (exists is false), or why it may not be written.
    std::int32_t systemError = 0;
};

// A temporary file made beside the destination, while it exists.
struct TempFile {
    char name[kTempNameBytes] = {};  // "" when there is none
    UniqueFile file;
    FileId id;  // the file made, which the name must still hold when reopened

    bool exists() const { return name[0] != '\0'; }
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

// Makes a new temporary file in the place's directory, armed so that an
// interruption removes it (platform/interrupt.h). A replacement gets the
// old file's owner, group and permission bits where the process may set
// them; a new file what a plain create gives. Only a place in a
// directory has one. Gives ok or kCannotCreate.
Status makeTemporary(const DestPlace& place, const DestFacts& facts, TempFile& temp);

// Removes the temporary file, if any, and disarms its clean-up.
void removeTemporary(const DestPlace& place, TempFile& temp);

// Renames the closed temporary file over the destination and forgets it,
// as one step as far as an interruption can tell. Gives ok; kBusy when the
// destination is a mount point of its own (it can then only be written in
// place); or kCannotCreate. The temporary file stays on a failure.
Status replaceWithTemporary(const DestPlace& place, TempFile& temp);

// Opens the temporary file again for reading.
Status reopenTemporary(const DestPlace& place, const TempFile& temp, UniqueFile& file);

// Opens the destination itself for writing, without waiting for a reader
// of a FIFO that was not inspected as one; it must be what facts says was
// there (the same file, of the same kind), else nothing is changed. A
// regular file is then emptied unless keepBytes. Gives ok or kCannotCreate.
Status openInPlace(const DestPlace& place, const DestFacts& facts, bool keepBytes, UniqueFile& file);

// Makes sure an open regular file can take `bytes` bytes before any of its
// bytes changes: a file-size limit shorter than that fails, and the room is
// reserved where the file system can (elsewhere the write goes on
// unreserved). On a failure the file is as it was. Gives ok or kWriteError.
Status reserveRoom(NativeFile file, std::uint64_t bytes);

// Cuts an open regular file to `bytes` bytes. Gives ok or kWriteError.
Status cutFile(NativeFile file, std::uint64_t bytes);
