#include "bitmap/huge_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// The huge page of x86-64 and of arm64 with 4 KiB pages. Where the real
// size differs, the advice covers a part of the block or none of it, and
// nothing else changes.
constexpr std::uintptr_t kHugePageBytes = std::uintptr_t(2) << 20;

}  // namespace

void adviseHugePages(void* block, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kHugePageBytes - 1);
    if (block == nullptr || bytes < kHugePageBytes || last <= first) return;
    // Only advice: a kernel without huge pages refuses it and the block
    // keeps its small pages.
    (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}
