#include <gtest/gtest.h>

#include "support/run_program.h"

// The program's first promise: a real calculation from files to file.
TEST(Smoke, NotOfA24BitPictureIsWrittenAs32Bit) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(24, 2, 1, {0x00102030, 0x00FFFFFF}));
    const RunResult r = runRastrel({"out.bmp", "=", "not", "a.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\n'out.bmp' = ~ 'a.bmp'\n\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(readFile(dir.file("out.bmp")), expectedBmp32(2, 1, {0x00EFDFCF, 0x00000000}));
}
