#include "platform/write_back.h"

// Windows has no call that starts a write-back without waiting for it.
void startWriteBack(NativeFile, std::uint64_t, std::uint64_t) {}
