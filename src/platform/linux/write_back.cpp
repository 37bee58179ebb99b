/*
 * Starts writing out a range's dirty pages as a hint, ignoring failure.
 */
#include "platform/write_back.h"

#include <fcntl.h>

void startWriteBack(NativeFile fd, std::uint64_t offset, std::uint64_t bytes) {
    (void)sync_file_range(fd, off64_t(offset), off64_t(bytes), SYNC_FILE_RANGE_WRITE);
}
