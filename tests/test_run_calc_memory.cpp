// Every path of runCalc, in process, gives its result and frees all it
// took: in the sanitizer build the leak checker runs right after each call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cli/run_calc.h"
#include "ops/ope.h"
#include "support/run_program.h"

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the address sanitizer, while Clang answers through __has_feature. That
// query sits in an #if of its own, because a preprocessor that lacks it could not parse the call.
#define RASTREL_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RASTREL_HAS_LSAN 1
#endif
#endif
#ifdef RASTREL_HAS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

#ifdef RASTREL_HAS_LSAN
// Nonzero when memory that nothing points at is found.
int leaksNow() { return __lsan_do_recoverable_leak_check(); }
#endif

// One run of the table: its operator and sources, and the value runCalc must return. The test also
// derives from expected whether the output file must exist.
struct CalcPath {
    const char* what;
    const char* dist;  // relative to the test's directory
    OpeCode ope;
    const char* src1;
    const char* src2;  // "" outside the image form
    int expected;
};

TEST(RunCalcMemory, EveryPathFreesWhatItTook) {
#ifndef RASTREL_HAS_LSAN
    GTEST_SKIP() << "needs the leak checker of the sanitizer build (RASTREL_SANITIZE=ON)";
#else
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(24, 2, 2, {1, 2, 3, 4}));
    writeFile(dir.file("b.bmp"), trueColorFile(32, 2, 2, {5, 6, 7, 8}));
    writeFile(dir.file("wide.bmp"), trueColorFile(24, 3, 2, {1, 2, 3, 4, 5, 6}));
    BmpFields four;
    four.biBitCount = 4;
    // The 54 header bytes are followed by 16 palette entries of 4 bytes, so the pixels start at
    // 118. The 68 bytes given to bmpFile are those 64 and 4 of pixels.
    four.bfOffBits = 54 + 64;
    writeFile(dir.file("four.bmp"), bmpFile(four, Bytes(68, 0)));
    BmpFields planes;
    planes.biPlanes = 2;
    writeFile(dir.file("planes.bmp"), bmpFile(planes, Bytes(4, 0)));
    writeFile(dir.file("short.bmp"), Bytes(20, 0));

    const CalcPath paths[] = {
        {"first source missing", "o1.bmp", kOpeCmp, "none.bmp", "b.bmp", 1},
        {"first source too small", "o2.bmp", kOpeNot, "short.bmp", "", 1},
        {"first source refused silently", "o3.bmp", kOpeNot, "planes.bmp", "", 1},
        {"first source of a depth without a decoder", "o4.bmp", kOpeSet, "four.bmp", "", 1},
        {"second source missing", "o5.bmp", kOpeCmp, "a.bmp", "none.bmp", 1},
        {"second source refused", "o6.bmp", kOpeCmp, "a.bmp", "four.bmp", 1},
        {"sources of different sizes", "o7.bmp", kOpeCmp, "a.bmp", "wide.bmp", 1},
        {"result cannot be written", "nodir/o8.bmp", kOpeCmp, "a.bmp", "b.bmp", 1},
        {"image form", "o9.bmp", kOpeCmp, "a.bmp", "b.bmp", 0},
        {"NUMBER form", "o10.bmp", kOpeSet, "a.bmp", "", 0},
        {"not form", "o11.bmp", kOpeNot, "b.bmp", "", 0},
    };
    // Checked before the loop, so that a leak of the setup is not blamed on the first row.
    ASSERT_EQ(leaksNow(), 0) << "leak before the first call";
    for (const CalcPath& p : paths) {
        SCOPED_TRACE(p.what);
        CalcRequest request;
        std::strcpy(request.dist, dir.file(p.dist).c_str());
        request.ope = findOpe(p.ope);
        std::strcpy(request.src1, dir.file(p.src1).c_str());
        if (p.src2[0] != '\0') std::strcpy(request.src2, dir.file(p.src2).c_str());
        request.number = 0x00102030;
        EXPECT_EQ(runCalc(request), p.expected);
        // Each row writes to a name of its own, so an output left by an earlier row cannot satisfy
        // or spoil this check.
        EXPECT_EQ(fileExists(request.dist), p.expected == 0);
        // The check does not end the process, so the loop goes on after a leak. A leaked block
        // stays leaked and is found again in later rows: the first row that fails is the one to
        // look at.
        EXPECT_EQ(leaksNow(), 0);
    }
#endif
}

}  // namespace
