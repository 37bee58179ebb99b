/*
 * Tells terminals and streams from stored files, keeping no state between calls.
 */
#include "platform/console.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace {

bool startsWith(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

}  // namespace

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool namesStream(const char* path) {
    // Matched by text before stat, which would report a regular file when input is redirected from
    // one.
    if (std::strcmp(path, "/dev/stdin") == 0 || startsWith(path, "/dev/fd/")) return true;
    struct stat st {};
    // A missing path is no stream.
    if (stat(path, &st) != 0) return false;
    return !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

UserShell userShell() { return UserShell::kPosix; }
