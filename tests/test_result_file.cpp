// The destination between the moment it is found and the moment it is
// written: a name swapped for a link in between is not followed, and a
// directory moved in between still gets the result.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/result_file.h"
#include "whole_picture/whole_picture.h"
#include "support/run_program.h"

namespace {

const Bytes kOld(300, 9);
const Bytes kVictim(120, 0x42);
const Bytes kResult(62, 0x11);

// A file with two hard links is written in place: once it is found, it is
// opened without following a link, so a link put in its place to another
// file is refused and that file left alone.
TEST(ResultFile, AnInPlaceFileSwappedForALinkIsNotFollowed) {
    TempDir dir;
    writeFile(dir.file("d.bmp"), kOld);
    ASSERT_EQ(link(dir.file("d.bmp").c_str(), dir.file("twin.bmp").c_str()), 0);
    writeFile(dir.file("victim.bmp"), kVictim);
    const std::string dist = dir.file("d.bmp");

    ResultFile result;
    ASSERT_TRUE(prepareResult(dist.c_str(), kResult.size(), result).ok());
    ASSERT_TRUE(result.inPlace());
    ASSERT_EQ(unlink(dist.c_str()), 0);
    ASSERT_EQ(symlink("victim.bmp", dist.c_str()), 0);

    const Status opened = openResultInPlace(result);
    EXPECT_EQ(messageOf(opened), concat("File '", dist, "' cannot create.\n"));
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(readFile(dir.file("victim.bmp")), kVictim);
    EXPECT_EQ(readFile(dir.file("twin.bmp")), kOld);
}

// The temporary file is made, written and renamed relative to the
// directory found first: moved away, with a link to another directory put
// in its place, that directory still gets the result.
TEST(ResultFile, TheResultGoesToTheDirectoryFoundFirst) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.file("final").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("elsewhere").c_str(), 0755), 0);
    writeFile(dir.file("final/d.bmp"), kOld);
    const std::string dist = dir.file("final/d.bmp");

    ResultFile result;
    ASSERT_TRUE(prepareResult(dist.c_str(), kResult.size(), result).ok());
    ASSERT_FALSE(result.inPlace());
    ASSERT_EQ(rename(dir.file("final").c_str(), dir.file("moved").c_str()), 0);
    ASSERT_EQ(symlink("elsewhere", dir.file("final").c_str()), 0);
    ASSERT_TRUE(writeResult(result, kResult.data(), kResult.size()).ok());
    EXPECT_TRUE(finishResult(result).ok());

    EXPECT_EQ(readFile(dir.file("moved/d.bmp")), kResult);
    EXPECT_EQ(listDirectory(dir.file("moved")), std::vector<std::string>{"d.bmp"});
    EXPECT_EQ(listDirectory(dir.file("elsewhere")), std::vector<std::string>{});
}

}  // namespace
