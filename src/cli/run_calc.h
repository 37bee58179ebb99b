#pragma once

#include "cli/calc_request.h"
#include "core/status.h"

// Checks the sources, then makes the result band by band and writes it.
// The destination is not opened or made before every check has passed.
// The echo goes to echo (standard output, or the error stream where the
// destination is standard output itself), right after the first source's
// check. Gives ok once the result file has been written, else the status
// that stopped the run (printed by the caller). request.ope is given, as
// parseCommandLine gives it.
Status calculate(const CalcRequest& request);

// calculate, its status printed on the error stream: 0 once the result
// file has been written, 1 on every other path.
int runCalc(const CalcRequest& request);
