// The CPUs a POSIX system has on line: it offers no portable affinity mask
// or quota, so every CPU counts.
#include <unistd.h>

#include "platform/cpu_count.h"

unsigned availableCpus() {
#if defined(_SC_NPROCESSORS_ONLN)
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? unsigned(n) : 1u;
#else
    return 1;
#endif
}
