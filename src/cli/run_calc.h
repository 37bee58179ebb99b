#pragma once

#include "cli/calc_request.h"

// Checks the sources, then makes the result band by band and writes it.
// Gives 0 once the result file has been written, 1 on every other path;
// the destination is not looked at before every check has passed.
int runCalc(const CalcRequest& request);
