// `rastrel --explain`: what a run would make of a calculation or of some
// files, said in words, with nothing written. The verdicts come from the
// checks a run makes (openBmpSource, the destination's own steps).
#pragma once

#include "bitmap/bmp_any.h"

// words are the command line after "--explain" and --any-bmp (at least
// one). A line whose second word is "=" is a calculation; any other, a
// list of files, each read with `reader`. Gives 0 when the calculation
// would succeed (every file would be read), else 1.
int runExplain(int words, const char* const* word, BmpReader reader = BmpReader::kPlain);
