// Whether two files' bytes are the same, said as a test assertion: on a
// difference, the sizes and the first byte that differs, not megabytes of
// both.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "support/bmp_bytes.h"

inline ::testing::AssertionResult sameBytes(const Bytes& got, const Bytes& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
    return ::testing::AssertionFailure() << "got " << got.size() << " bytes, expected " << expected.size()
                                         << "; first difference at byte " << i;
}
