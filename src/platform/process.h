// What the program asks of its process before a run.
#pragma once

#include "core/status.h"

// Makes the process ready for a calculation: a file-size limit fails a
// write instead of killing the process half-way (so the temporary file is
// removed and the old file kept), and the interruptions of interrupt.h
// remove a temporary file before they end the run. Where the system's
// command line is not bytes already (Windows keeps it in UTF-16), argc and
// argv are replaced by its words in UTF-8, kept to the end of the process.
// Gives ok, kNoMemory, or kBadCommandLine when the command line cannot be
// had.
Status prepareProcess(int& argc, char**& argv);
