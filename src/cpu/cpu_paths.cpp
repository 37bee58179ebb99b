/*
 * Gives a code path's printable name as a string literal, so nobody frees it.
 */
#include "cpu/cpu_paths.h"

const char* cpuPathName(CpuPath path) {
    switch (path) {
        case CpuPath::kPlain:
            return "plain";
        case CpuPath::kSse2:
            return "sse2";
        case CpuPath::kSsse3:
            return "ssse3";
        case CpuPath::kAvx2:
            return "avx2";
        case CpuPath::kAvx512Vbmi:
            return "avx512vbmi";
    }
    // Reached only by a value that is none of the enumerators, so the result is never null.
    return "?";
}
