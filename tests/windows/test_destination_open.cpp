// The Windows destination is looked at and written in place by its own
// name, never through a link swapped in after the name was resolved: its
// opens ask for the name itself (FILE_FLAG_OPEN_REPARSE_POINT), as POSIX
// opens it with O_NOFOLLOW. Wine makes no symbolic links that a test could
// swap in, so this is the seam: the flags the opens of a real place take.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "engine/result_file.h"
#include "platform/destination.h"
#include "platform/windows/destination_open.h"
#include "support/run_program.h"

namespace {

TEST(WindowsDestination, ANameInAFolderIsOpenedAsItselfADeviceByItsName) {
    TempDir dir;
    writeFile(dir.file("d.bmp"), Bytes(100, 7));
    DestPlace file;
    ASSERT_TRUE(resolveDestination(dir.file("d.bmp").c_str(), file).ok());
    ASSERT_TRUE(file.inDirectory());
    EXPECT_NE(destinationOpenFlags(file) & FILE_FLAG_OPEN_REPARSE_POINT, 0u);

    DestPlace device;
    ASSERT_TRUE(resolveDestination("NUL", device).ok());
    ASSERT_FALSE(device.inDirectory());
    EXPECT_EQ(destinationOpenFlags(device) & FILE_FLAG_OPEN_REPARSE_POINT, 0u);
}

// What Wine does show: a file with two links, swapped between the look and
// the open for another file under the same name, is refused untouched, and
// so is the other file.
TEST(WindowsDestination, AFileSwappedAfterItsLookIsRefusedUntouched) {
    TempDir dir;
    const Bytes old(300, 9);
    const Bytes other(120, 0x42);
    writeFile(dir.file("d.bmp"), old);
    ASSERT_TRUE(CreateHardLinkW(fsPath(dir.file("twin.bmp")).c_str(), fsPath(dir.file("d.bmp")).c_str(), nullptr));
    const std::string dist = dir.file("d.bmp");

    ResultFile result;
    ASSERT_TRUE(result.prepare(dist.c_str(), 62).ok());
    ASSERT_TRUE(result.inPlace());
    ASSERT_TRUE(DeleteFileW(fsPath(dist).c_str()));
    writeFile(dist, other);

    EXPECT_EQ(result.open().kind, StatusKind::kCannotCreate);
    EXPECT_EQ(readFile(dist), other);
    EXPECT_EQ(readFile(dir.file("twin.bmp")), old);
}

}  // namespace
