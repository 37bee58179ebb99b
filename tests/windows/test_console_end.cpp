// How a run ends on a console event (Ctrl-C, Ctrl-Break, the console
// closed): the temporary file is removed, the old destination is kept,
// and the process ends with STATUS_CONTROL_C_EXIT, as a console program
// does on Ctrl-C. Seen in a child (console_end_child.cpp) that has begun
// its result.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

constexpr int kControlCExit = int(0xC000013Au);

}  // namespace

TEST(ConsoleEnd, TheEndRemovesTheTemporaryFileAndEndsAsCtrlCDoes) {
    TempDir dir;
    const Bytes old(300, 0x5A);
    writeFile(dir.file("d.bmp"), old);
    const RunResult r = runProgram(RASTREL_CONSOLE_END_CHILD, {RASTREL_CONSOLE_END_CHILD}, {dir.path()});
    EXPECT_EQ(r.status, kControlCExit);
    EXPECT_EQ(readFile(dir.file("d.bmp")), old);
    EXPECT_EQ(dir.list(), std::vector<std::string>{"d.bmp"});
}
