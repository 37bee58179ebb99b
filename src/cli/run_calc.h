#pragma once

#include "cli/calc_request.h"

// Checks the sources, then makes the result band by band and writes it.
// Gives 0 once the result file has been written, 1 on every other path;
// the destination is not opened or made before every check has passed.
// The echo goes to standard output, or to the error stream where the
// destination is standard output itself (and not /dev/null).
int runCalc(const CalcRequest& request);
