// Asking the kernel for transparent huge pages under a large block.
#pragma once

#include <cstddef>

// Advises that the whole huge pages inside [block, block + bytes) be backed
// by huge pages, where the platform offers it (Linux); elsewhere, and for a
// block too small to hold one, it does nothing. The block stays exactly as
// it was allocated; only the cost of its first touch changes (one fault
// per 2 MiB instead of one per 4 KiB). Call it after the allocation and
// before the first write: pages already touched stay small.
void adviseHugePages(void* block, std::size_t bytes);
