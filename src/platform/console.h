// What the program can learn of where its user sits: whether a person
// reads its error stream, whether a name is a stream that gives its bytes
// only once, and the shell that the commands it suggests are written for.
#pragma once

#include <cstdint>

// Whether standard error is a terminal (POSIX: isatty; Windows: a console,
// as GetConsoleMode finds it). A pipe, a file or a closed stream is none.
bool standardErrorIsTerminal();

// Whether a name leads to something that is neither a regular file nor a
// directory (a pipe, a FIFO, a terminal, a device, a socket), looked at
// without opening it: a second open of such a thing may wait for a writer
// or a typist, or find nothing left. The names of standard input and of
// an open descriptor (/dev/stdin, /dev/fd/N) count as streams whatever
// they lead to; on Windows the system's own devices
// ("CON", "\\.\...") and pipes ("\\server\pipe\...") do. False where
// nothing is at the name.
bool namesStream(const char* path);

// The shell whose commands a user of this system types: sh and its kin, or
// Windows' cmd and PowerShell (double quotes, ImageMagick as "magick", no
// /dev/stdin).
enum class UserShell : std::uint8_t { kPosix, kWindows };
UserShell userShell();
