// Names and handles as the Windows files of this layer share them (only
// the files of windows/ include this). The program holds every name in
// UTF-8; Windows opens them by their UTF-16 form, made full and, past the
// old limit of MAX_PATH, in the long "\\?\" form. Files are the system's
// own handles (NativeFile), never the C runtime's descriptors.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "platform/file_io.h"

// Every handle the program opens lets other programs (and its own other
// handles) read, write, rename and delete the file meanwhile: a source may
// be the destination, replaced while it is open, or be written as it is read.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Room for the longest name Windows takes (32767 units) and a NUL, on the
// heap: a frame of each thread has no room to spare for it.
class WidePath {
public:
    static constexpr std::size_t kUnits = 32768 + 8;
    WidePath();
    ~WidePath();
    WidePath(const WidePath&) = delete;
    WidePath& operator=(const WidePath&) = delete;

    wchar_t* get() { return units_; }
    const wchar_t* get() const { return units_; }
    bool ok() const { return units_ != nullptr; }

private:
    wchar_t* units_;
};

// A UTF-8 name as it is, in UTF-16. Gives ok; kNameTooLong when it is not
// UTF-8 or too long; kNoMemory when wide has no room.
Status toWide(const char* name, WidePath& wide);

// The name made full (against the current directory) and put in the form
// that opens it at any length: "\\?\C:\...", "\\?\UNC\server\...". A
// device of the system's own ("NUL", "CON", "\\.\...") stays as the
// system names it, "\\.\NUL"; device is set then. Gives ok, or
// kNameTooLong (with the system's code where it could not make the name
// full) when the name cannot be put so.
Status fullWidePath(const char* name, WidePath& wide, bool& device);

// Whether a full name (as fullWidePath makes it) is the null device:
// "\\.\NUL" in any case.
bool namesNullDevice(const wchar_t* full);

// The name `leaf` in the directory held open as dir, in the long form.
// Gives ok, or kCannotCreate (named leaf; with the system's code where it
// would not give the directory's own name) when that name cannot be had
// or the whole is too long.
Status pathInDirectory(NativeFile dir, const char* leaf, WidePath& wide);

// A handle the system gave, as the program holds it: INVALID_HANDLE_VALUE
// (what a failed open gives) becomes kNoFile.
NativeFile fileOf(void* handle);

// The identity of the open handle: the volume's serial number and the
// file's index for a file on a disk. Pipes, consoles and other devices
// have none the system tells, so each gets one of its own that matches
// nothing else, but for the null device, which has its one fixed identity.
FileId idOfHandle(NativeFile handle);
// The identity the null device has.
FileId nullDeviceId();

// Whether the system's error code says another handle is in the way (a
// share mode, a delete pending): worth a few tries more.
bool errorIsTransient(DWORD error);

// Waits the next of a few short pauses before trying again; false once
// the tries are spent (about two seconds in all).
bool pauseBeforeRetry(int& attempt);
