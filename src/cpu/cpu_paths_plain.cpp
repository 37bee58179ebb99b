// A build with the plain forms alone: no other path is compiled.
#include "cpu/cpu_paths.h"

bool cpuHasPath(CpuPath path) { return path == CpuPath::kPlain; }
