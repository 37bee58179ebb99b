// The destination on Windows. The name is made full by the system's own
// rules; its folder is held open, and every file in it is named from that
// handle, so the folder is found where it is even if it moves. A device
// ("NUL", "CON", "\\.\...") is opened by the name the system gives it and
// written in place.
#include "platform/destination.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <ctime>
#include <new>

#include "platform/system_error.h"
#include "platform/temp_name.h"
#include "platform/utf16.h"
#include "platform/windows/destination_open.h"
#include "platform/windows/interrupt_hold.h"
#include "platform/windows/wide_path.h"

namespace {

// What a replacement takes over from the file it replaces.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool setLeaf(DestPlace& place, const wchar_t* leaf) {
    if (leaf[0] == L'\0') return false;
    return utf16ToUtf8(reinterpret_cast<const char16_t*>(leaf), std::wcslen(leaf), place.name, sizeof place.name) > 0;
}

Status callFailed() { return lastSystemFault(StatusKind::kCannotCreate); }
Status refused() { return fail(StatusKind::kCannotCreate); }

// Splits the full name at its last separator and opens the folder before it.
Status openFolderOf(wchar_t* full, DestPlace& place) {
    wchar_t* slash = std::wcsrchr(full, L'\\');
    if (slash == nullptr || !setLeaf(place, slash + 1)) return refused();
    const wchar_t kept = slash[1];
    // The folder's name keeps its separator when it is a root ("\\?\C:\").
    slash[1] = L'\0';
    const bool root = slash > full && slash[-1] == L':';
    if (!root) slash[0] = L'\0';
    const HANDLE dir = CreateFileW(full, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const Status opened = dir == INVALID_HANDLE_VALUE ? callFailed() : okStatus();
    slash[0] = L'\\';
    slash[1] = kept;
    if (!opened.ok()) return opened;
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(dir, &info)) {
        const Status failed = callFailed();
        CloseHandle(dir);
        return failed;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        CloseHandle(dir);
        return refused();
    }
    place.dir.reset(dir);
    return okStatus();
}

// The final name of a link that is there, with every link followed.
Status followLink(WidePath& full) {
    const HANDLE h = CreateFileW(full.get(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return callFailed();
    const DWORD n =
        GetFinalPathNameByHandleW(h, full.get(), DWORD(WidePath::kUnits), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    const Status followed = n == 0 ? callFailed() : n < WidePath::kUnits ? okStatus() : refused();
    CloseHandle(h);
    return followed;
}

// The wide name of the place: a device's own, or the file in its folder.
Status placePath(const DestPlace& place, const char* name, WidePath& wide) {
    if (!place.inDirectory()) return toWide(name, wide);
    return pathInDirectory(place.dir.get(), name, wide);
}

// A seed for the letters of temporary names, different in every process and call.
std::uint64_t nameSeed(const void* here) {
    LARGE_INTEGER now {};
    QueryPerformanceCounter(&now);
    return tempNameSeed(std::uint64_t(std::time(nullptr)), std::uint64_t(GetCurrentProcessId()),
                        std::uint64_t(reinterpret_cast<std::uintptr_t>(here)), std::uint64_t(now.QuadPart));
}

// Opens the place into h (INVALID_HANDLE_VALUE on a failure). Gives ok or
// kCannotCreate with the system's code.
Status openPlace(const DestPlace& place, DWORD access, DWORD disposition, HANDLE& h) {
    h = INVALID_HANDLE_VALUE;
    WidePath wide;
    if (const Status named = placePath(place, place.name, wide); !named.ok()) {
        return rewordAs(StatusKind::kCannotCreate, nullptr, named);
    }
    h = CreateFileW(wide.get(), access, kShareAll, nullptr, disposition, destinationOpenFlags(place), nullptr);
    return h == INVALID_HANDLE_VALUE ? callFailed() : okStatus();
}

// The size and the change time of an open file (FILE_BASIC_INFO's).
bool sizeAndChange(HANDLE h, std::uint64_t& size, std::int64_t& changed) {
    LARGE_INTEGER bytes {};
    FILE_BASIC_INFO basic {};
    if (!GetFileSizeEx(h, &bytes) || !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) return false;
    size = std::uint64_t(bytes.QuadPart);
    changed = std::int64_t(basic.ChangeTime.QuadPart);
    return true;
}

// A new ".rastrel-XXXXXX" file in the folder held open as dir, for reading
// and writing, shared for deleting (an interruption removes it while it
// is open), armed for the clean-up when `arm`. Gives ok or kCannotCreate.
Status makeNamedFile(NativeFile dir, bool arm, TempFile& temp) {
    std::uint64_t seed = nameSeed(&temp);
    WidePath wide;
    HANDLE h = INVALID_HANDLE_VALUE;
    Status made = refused();
    {
        // An interruption from here on finds the name it must remove.
        const InterruptHold hold;
        for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
            drawTempName(temp.name, seed);
            if (const Status named = pathInDirectory(dir, temp.name, wide); !named.ok()) {
                made = rewordAs(StatusKind::kCannotCreate, nullptr, named);
                break;
            }
            h = CreateFileW(wide.get(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h != INVALID_HANDLE_VALUE) break;
            made = callFailed();
            if (DWORD(made.systemError) != ERROR_FILE_EXISTS && DWORD(made.systemError) != ERROR_ALREADY_EXISTS) break;
        }
        if (h != INVALID_HANDLE_VALUE) {
            if (arm) armInterruptCleanup(dir, temp.name);
        } else {
            temp.name[0] = '\0';
        }
    }
    if (h == INVALID_HANDLE_VALUE) return made;
    temp.file.reset(h);
    temp.id = idOfHandle(h);
    return okStatus();
}

// The user's temporary folder, in UTF-8 without its last separator, once.
const char* temporaryFolder() {
    static char folder[3 * MAX_PATH + 1] = {};
    if (folder[0] == '\0') {
        wchar_t wide[MAX_PATH + 1];
        DWORD n = GetTempPathW(MAX_PATH + 1, wide);
        if (n == 0 || n > MAX_PATH) return "";
        while (n > 0 && (wide[n - 1] == L'\\' || wide[n - 1] == L'/')) --n;
        if (utf16ToUtf8(reinterpret_cast<const char16_t*>(wide), n, folder, sizeof folder) <= 0) folder[0] = '\0';
    }
    return folder;
}

// The replacement as one call that also goes through where the old file
// is open, sharing deletion (a source of this run): a rename by handle
// with POSIX semantics (Windows 10 1709 and later, NTFS). False where the
// system or the file system has no such rename.
bool replaceByHandle(const wchar_t* from, const wchar_t* to) {
    // FILE_RENAME_INFO of FileRenameInfoEx: a word of flags where the
    // older form has its BOOLEAN.
    constexpr FILE_INFO_BY_HANDLE_CLASS kFileRenameInfoEx = FILE_INFO_BY_HANDLE_CLASS(22);
    constexpr DWORD kReplaceIfExists = 0x1;
    constexpr DWORD kPosixSemantics = 0x2;
    struct RenameInfoEx {
        DWORD flags;
        HANDLE root;
        DWORD nameBytes;
        WCHAR name[1];
    };
    const std::size_t units = std::wcslen(to);
    const std::size_t bytes = sizeof(RenameInfoEx) + units * sizeof(WCHAR);
    void* room = ::operator new(bytes, std::nothrow);
    if (room == nullptr) return false;
    auto* info = static_cast<RenameInfoEx*>(room);
    info->flags = kReplaceIfExists | kPosixSemantics;
    info->root = nullptr;
    info->nameBytes = DWORD(units * sizeof(WCHAR));
    std::memcpy(info->name, to, (units + 1) * sizeof(WCHAR));
    bool done = false;
    const HANDLE h = CreateFileW(from, DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        done = SetFileInformationByHandle(h, kFileRenameInfoEx, info, DWORD(bytes)) != 0;
        const DWORD error = GetLastError();
        CloseHandle(h);
        SetLastError(error);
    }
    ::operator delete(room);
    return done;
}

// The replacement where the system will not rename over a file that is
// open (a source of this very run, or a viewer's, however it shares): the
// old file, which every such handle lets be renamed, is moved aside to a
// name of its own first, the new one takes its name, and the old one is
// deleted (it goes when its last handle closes). Called with interruptions
// held off, so no interruption falls between the steps. False, with the
// old file back under its name, when a step fails.
bool replaceAside(const DestPlace& place, const wchar_t* from, const wchar_t* to) {
    char asideName[kTempNameBytes];
    std::uint64_t seed = nameSeed(&asideName);
    WidePath aside;
    bool moved = false;
    for (int attempt = 0; attempt < 100 && !moved; ++attempt) {
        drawTempName(asideName, seed);
        if (!pathInDirectory(place.dir.get(), asideName, aside).ok()) return false;
        moved = MoveFileExW(to, aside.get(), 0) != 0;
        if (!moved && GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) return false;
    }
    if (!moved) return false;
    if (!MoveFileExW(from, to, 0)) {
        const DWORD error = GetLastError();
        (void)MoveFileExW(aside.get(), to, 0);
        SetLastError(error);
        return false;
    }
    (void)DeleteFileW(aside.get());
    return true;
}

}  // namespace

DWORD destinationOpenFlags(const DestPlace& place) {
    return place.inDirectory() ? FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT : FILE_ATTRIBUTE_NORMAL;
}

Status resolveDestination(const char* dist, DestPlace& place) {
    WidePath full;
    bool device = false;
    if (const Status made = fullWidePath(dist, full, device); !made.ok()) {
        return rewordAs(StatusKind::kCannotCreate, nullptr, made);
    }
    place.kind = device ? PlaceKind::kDevice : PlaceKind::kInDirectory;
    place.throughLink = false;
    if (device) {
        // Opened by its own name; it has no folder to write a file beside it.
        place.dir.reset();
        return setLeaf(place, full.get()) ? okStatus() : refused();
    }
    const DWORD attributes = GetFileAttributesW(full.get());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        if (const Status followed = followLink(full); !followed.ok()) return followed;
        place.throughLink = true;
    }
    return openFolderOf(full.get(), place);
}

DestFacts inspectDestination(const DestPlace& place) {
    DestFacts facts;
    if (!place.inDirectory()) {
        // Opening a device only to look could start what it does (a pipe's
        // server takes a client): it is taken to be there, and its open says.
        facts.exists = true;
        facts.writable = true;
        WidePath wide;
        facts.id = toWide(place.name, wide).ok() && namesNullDevice(wide.get()) ? nullDeviceId() : idOfHandle(kNoFile);
        return facts;
    }
    HANDLE h = INVALID_HANDLE_VALUE;
    if (const Status opened = openPlace(place, FILE_READ_ATTRIBUTES, OPEN_EXISTING, h); !opened.ok()) {
        const DWORD error = DWORD(opened.systemError);
        facts.exists = error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
        facts.systemError = opened.systemError;
        // A folder opens only with backup semantics: it is there, and no file.
        WidePath wide;
        if (facts.exists && placePath(place, place.name, wide).ok()) {
            const DWORD attributes = GetFileAttributesW(wide.get());
            facts.directory = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        }
        return facts;
    }
    facts.exists = true;
    BY_HANDLE_FILE_INFORMATION info {};
    const bool disk = GetFileType(h) == FILE_TYPE_DISK;
    if (disk && GetFileInformationByHandle(h, &info)) {
        // A link put in the place since the name was resolved is no file
        // to write: its open in place refuses it.
        const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        facts.regular = !link && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        if (facts.regular && !sizeAndChange(h, facts.size, facts.changed)) {
            facts.exists = false;
            facts.systemError = std::int32_t(GetLastError());
            CloseHandle(h);
            return facts;
        }
        facts.directory = !link && !facts.regular;
        facts.links = info.nNumberOfLinks;
        facts.attributes = info.dwFileAttributes & kKeptAttributes;
        // The read-only attribute is the owner's "do not change this".
        facts.writable = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) == 0;
    }
    facts.id = idOfHandle(h);
    CloseHandle(h);
    if (facts.regular && facts.writable && facts.links <= 1) {
        // A replacement needs the right to delete the old file, which a
        // program holding it open without sharing that denies: refused now,
        // before any work, rather than when the result is done.
        HANDLE probe = INVALID_HANDLE_VALUE;
        Status opened;
        int attempt = 0;
        for (;;) {
            opened = openPlace(place, DELETE, OPEN_EXISTING, probe);
            const bool shared = DWORD(opened.systemError) == ERROR_SHARING_VIOLATION;
            if (opened.ok() || !shared || !pauseBeforeRetry(attempt)) break;
        }
        if (opened.ok()) {
            CloseHandle(probe);
        } else if (DWORD(opened.systemError) == ERROR_SHARING_VIOLATION) {
            facts.writable = false;
            facts.systemError = opened.systemError;
        }
    }
    return facts;
}

Status makeTemporary(const DestPlace& place, const DestFacts& facts, TempFile& temp) {
    if (!place.inDirectory()) return refused();
    if (const Status made = makeNamedFile(place.dir.get(), true, temp); !made.ok()) return made;
    if (facts.exists && facts.attributes != 0) {
        // The attributes a replacement keeps, or no replacement.
        FILE_BASIC_INFO basic {};
        basic.FileAttributes = facts.attributes;
        if (!SetFileInformationByHandle(temp.file.get(), FileBasicInfo, &basic, sizeof basic)) {
            const Status failed = callFailed();
            (void)removeTemporary(place, temp);
            return failed;
        }
    }
    return okStatus();
}

// Made with its name from the start: the rename is the way.
Status nameAsDestination(const DestPlace&, TempFile&) { return fail(StatusKind::kBusy); }

void forgetTemporary(TempFile& temp) {
    {
        const InterruptHold hold;
        disarmInterruptCleanup();
    }
    temp.atDestination = false;
    temp.name[0] = '\0';
    temp.file.reset();
}

Status removeTemporary(const DestPlace& place, TempFile& temp) {
    temp.file.reset();
    if (!temp.exists()) return okStatus();
    WidePath wide;
    const InterruptHold hold;
    disarmInterruptCleanup();
    if (const Status path = pathInDirectory(place.dir.get(), temp.name, wide); !path.ok()) {
        return rewordAs(StatusKind::kWriteError, nullptr, path);
    }
    if (!DeleteFileW(wide.get())) return lastSystemFault(StatusKind::kWriteError);
    temp.name[0] = '\0';
    return okStatus();
}

const char* systemTemporaryDirectory() { return temporaryFolder(); }

const char* pathSeparators() { return "\\/"; }

Status makeScratch(const DestPlace& place, bool beside, ScratchFile& scratch) {
    scratch.beside = beside;
    if (beside) {
        HANDLE dir = INVALID_HANDLE_VALUE;
        if (!DuplicateHandle(GetCurrentProcess(), place.dir.get(), GetCurrentProcess(), &dir, 0, FALSE,
                             DUPLICATE_SAME_ACCESS)) {
            return callFailed();
        }
        scratch.dir.reset(dir);
    } else {
        WidePath wide;
        if (temporaryFolder()[0] == '\0' || !toWide(temporaryFolder(), wide).ok()) return refused();
        const HANDLE dir = CreateFileW(wide.get(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (dir == INVALID_HANDLE_VALUE) return callFailed();
        scratch.dir.reset(dir);
    }
    return makeNamedFile(scratch.dir.get(), false, scratch.temp);
}

// Named from the start: kept by forgetting it.
Status keepScratch(ScratchFile& scratch) {
    scratch.temp.file.reset();
    scratch.dir.reset();
    return okStatus();
}

void dropScratch(ScratchFile& scratch) {
    scratch.temp.file.reset();
    WidePath wide;
    if (scratch.dir && scratch.temp.exists() && pathInDirectory(scratch.dir.get(), scratch.temp.name, wide).ok()) {
        (void)DeleteFileW(wide.get());
    }
    scratch.temp.name[0] = '\0';
    scratch.dir.reset();
}

// NTFS has no clone of a file's blocks.
bool cloneWhole(NativeFile, NativeFile) { return false; }

Status replaceWithTemporary(const DestPlace& place, TempFile& temp) {
    // A file in a folder of its own mount has no counterpart here: never kBusy.
    WidePath from;
    WidePath to;
    if (const Status named = pathInDirectory(place.dir.get(), temp.name, from); !named.ok()) {
        return rewordAs(StatusKind::kCannotCreate, nullptr, named);
    }
    if (const Status named = pathInDirectory(place.dir.get(), place.name, to); !named.ok()) {
        return rewordAs(StatusKind::kCannotCreate, nullptr, named);
    }
    int attempt = 0;
    for (;;) {
        Status replaced;
        {
            const InterruptHold hold;
            if (replaceByHandle(from.get(), to.get()) || MoveFileExW(from.get(), to.get(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ||
                (GetLastError() == ERROR_ACCESS_DENIED && replaceAside(place, from.get(), to.get()))) {
                disarmInterruptCleanup();
                temp.name[0] = '\0';
                return okStatus();
            }
            replaced = callFailed();
        }
        // Another program's handle on the old file (a viewer, a scanner)
        // may go in a moment: tried again for a while, as it would be by hand.
        if (!errorIsTransient(DWORD(replaced.systemError)) || !pauseBeforeRetry(attempt)) return replaced;
    }
}

Status reopenTemporary(const DestPlace& place, const TempFile& temp, UniqueFile& file) {
    WidePath wide;
    if (const Status named = pathInDirectory(place.dir.get(), temp.name, wide); !named.ok()) {
        return rewordAs(StatusKind::kCannotCreate, nullptr, named);
    }
    const HANDLE h =
        CreateFileW(wide.get(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const Status failed = callFailed();
        file.reset();
        return failed;
    }
    file.reset(h);
    // Only the file this run made: another one put at its name since is
    // not copied anywhere.
    if (idOfHandle(file.get()) == temp.id) return okStatus();
    file.reset();
    return refused();
}

Status openInPlace(const DestPlace& place, const DestFacts& facts, UniqueFile& file) {
    // Opened as it is, nothing emptied yet: a file must be the one that was
    // inspected, by its handle, before a byte of it changes. A regular one
    // is read too: its old bytes are copied first.
    HANDLE h = INVALID_HANDLE_VALUE;
    const DWORD access = facts.regular ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE;
    const Status opened = openPlace(place, access, OPEN_EXISTING, h);
    file.reset(fileOf(h));
    if (!opened.ok()) return opened;
    if (!facts.regular) return okStatus();
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(file.get(), &info)) {
        const Status failed = callFailed();
        file.reset();
        return failed;
    }
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        !(idOfHandle(file.get()) == facts.id)) {
        file.reset();
        return refused();
    }
    // The lock: one byte far past any file's end, which no read or write
    // of this program touches (a lock on Windows bars the bytes it covers
    // to every other handle, a source's among them), taken by every run
    // that writes the file in place; not waited for.
    OVERLAPPED at {};
    at.OffsetHigh = 0x40000000;
    if (!LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        file.reset();
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
            return systemFault(StatusKind::kLocked, std::int32_t(error));
        }
        return systemFault(StatusKind::kCannotCreate, std::int32_t(error));
    }
    std::uint64_t size = 0;
    std::int64_t changed = 0;
    if (!sizeAndChange(file.get(), size, changed)) {
        const Status failed = callFailed();
        file.reset();
        return failed;
    }
    if (size != facts.size || changed != facts.changed) {
        file.reset();
        return refused();
    }
    return okStatus();
}

Status reserveRoom(NativeFile h, std::uint64_t bytes) {
    LARGE_INTEGER size {};
    if (!GetFileSizeEx(h, &size)) return lastSystemFault(StatusKind::kWriteError);
    if (bytes <= std::uint64_t(size.QuadPart)) return okStatus();
    // Room beyond the file's end, which stays where it is: the old bytes
    // are untouched when there is none.
    FILE_ALLOCATION_INFO room {};
    room.AllocationSize.QuadPart = LONGLONG(bytes);
    if (SetFileInformationByHandle(h, FileAllocationInfo, &room, sizeof room)) return okStatus();
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION ||
        error == ERROR_CALL_NOT_IMPLEMENTED) {
        return okStatus();  // a file system that cannot reserve: the write goes on unreserved
    }
    return systemFault(StatusKind::kWriteError, std::int32_t(error));
}

Status cutFile(NativeFile h, std::uint64_t bytes) {
    LARGE_INTEGER at {};
    at.QuadPart = LONGLONG(bytes);
    return SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h) ? okStatus()
                                                                            : lastSystemFault(StatusKind::kWriteError);
}
