// Names between UTF-8, as the program holds them, and UTF-16, as Windows
// takes them. Plain C++ on every system (the tests check it everywhere).
//
// A Windows name may hold a surrogate with no partner; it is kept as the
// three bytes its code point would take (the "WTF-8" form), so that every
// name read from the command line converts back to the same units.
#pragma once

#include <cstddef>

// Converts the NUL-terminated in into out (room for cap units, its NUL
// included). Gives the units written without the NUL, or -1 when in is not
// well-formed UTF-8 (overlong forms, beyond U+10FFFF, a cut sequence) or
// out is too small.
long utf8ToUtf16(const char* in, char16_t* out, std::size_t cap);

// Converts n units of in into out (room for cap bytes, a NUL included).
// Gives the bytes written without the NUL, or -1 when out is too small.
long utf16ToUtf8(const char16_t* in, std::size_t n, char* out, std::size_t cap);
