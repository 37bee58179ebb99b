// Every text the program prints, in one place: the messages of the
// statuses, the usage text and the echo of a calculation.
#pragma once

#include <cstddef>
#include <cstdio>

#include "core/status.h"

// The message of a status, with its name and numbers, into text (room
// bytes, always terminated): "" for ok and for the kinds the program
// refuses silently. Gives the message's length (cut to room - 1).
std::size_t formatStatus(const Status& status, char* text, std::size_t room);

// Writes the message of a status, if it has one, to stream.
void printStatus(const Status& status, std::FILE* stream);

// The usage text.
extern const char kUsage[];

// The echo of a calculation, in its three forms: not, image and NUMBER.
void printEcho(std::FILE* out, const char* dist, char opeChar, const char* src1, const char* src2,
               std::int32_t number);
