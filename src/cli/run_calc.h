#pragma once

#include "cli/calc_request.h"

// Loads the sources, applies the operator and writes the result. Gives 0
// once the result file has been written, 1 on every other path; every
// image is freed and the destination is untouched until the write.
int runCalc(const CalcRequest& request);
