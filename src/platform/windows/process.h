// The Windows side of platform/process.h that the other Windows files
// share: the console's code page, which the program sets to UTF-8 while it
// runs and the console's own handler gives back before it ends the process.
#pragma once

// Gives the console back the code page it had before the program set
// UTF-8; nothing when it set none.
void restoreConsoleCodePage();
