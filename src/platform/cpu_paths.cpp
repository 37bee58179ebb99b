#include "platform/cpu_paths.h"

bool cpuHasPath(CpuPath path) {
    switch (path) {
        case CpuPath::kPlain:
            return true;
#if RASTREL_X86_PATHS
        case CpuPath::kSse2:
            return true;
        case CpuPath::kSsse3:
            __builtin_cpu_init();
            return __builtin_cpu_supports("ssse3");
        case CpuPath::kAvx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2");
        case CpuPath::kAvx512Vbmi:
#if defined(_WIN32)
            // MinGW's compiler does not align the stack for 64-byte vectors:
            // a spilled register would fault.
            return false;
#else
            // The run-time test counts a feature only where the system
            // saves the 512-bit registers.
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vbmi");
#endif
#else
        default:
            return false;
#endif
    }
    return false;
}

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
    return "?";
}
