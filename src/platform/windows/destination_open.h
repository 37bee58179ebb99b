// How the Windows destination code opens the destination's own name, for
// the other Windows files and the tests of this system.
#pragma once

#include <windows.h>

#include "platform/destination.h"

// The flags of the open that looks at the destination and of the one that
// writes it in place: a place in a folder is opened as itself, a link
// swapped in since the name was resolved included, never what such a link
// leads to (FILE_FLAG_OPEN_REPARSE_POINT, as POSIX opens it with
// O_NOFOLLOW); a device by its own name, plainly.
DWORD destinationOpenFlags(const DestPlace& place);
