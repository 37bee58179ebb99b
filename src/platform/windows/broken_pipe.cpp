#include "platform/broken_pipe.h"

// A write to a pipe with no reader fails (ERROR_NO_DATA): nothing to hold off.
BrokenPipeIgnored::BrokenPipeIgnored() {}

BrokenPipeIgnored::~BrokenPipeIgnored() {}
