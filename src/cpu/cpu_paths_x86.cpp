// x86-64: SSE2 is the baseline; the rest is asked of the processor through
// the compiler's builtins, which count a feature only where the system
// saves its registers (the XGETBV test), so no system call is needed.
#include "cpu/cpu_paths.h"

bool cpuHasPath(CpuPath path) {
    switch (path) {
        case CpuPath::kPlain:
        case CpuPath::kSse2:
            return true;
        case CpuPath::kSsse3:
            __builtin_cpu_init();
            return __builtin_cpu_supports("ssse3");
        case CpuPath::kAvx2:
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx2");
        case CpuPath::kAvx512Vbmi:
#if RASTREL_NO_512_BIT_FORMS
            // The build's compiler does not align the stack for 64-byte
            // vectors (MinGW's): a spilled register would fault.
            return false;
#else
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vbmi");
#endif
    }
    return false;
}
