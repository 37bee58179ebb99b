// The line a refusal that has no message of its own adds where a person
// reads the error stream: what is wrong and the way out. Scripts, whose
// error stream is a pipe or a file, see the silence they always have.
#pragma once

#include "cli/calc_request.h"
#include "core/status.h"

// Whether the program refuses with this status and says nothing: a
// header of the plain reader's first kinds, or two sources of different
// sizes (after the echo).
bool isSilentRefusal(const Status& status);

// When standard error is a terminal and the run stopped on a silent
// refusal, writes its line there: for a source, "--any-bmp" where that
// option's reader takes the file (opened again by its name; a stream,
// which gave its bytes once, is never opened again), "--explain"
// otherwise; for the sizes, both.
void noteSilentRefusal(const CalcRequest& request, const Status& status);
