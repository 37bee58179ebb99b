// A replacement is on the disk before the run reports it: the new file's
// bytes are synced before the rename and the directory after it, a file
// written in place is synced before it is closed, and a new file is left
// to the system. A sync that fails is a write error with the old file
// kept. The calls are seen through a preloaded library that notes them and
// fails the one a case asks for (support/fail_sync.cpp); what a power cut
// does to them is tests/crash/replace_crash.sh's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "ops/ope.h"
#include "support/pictures.h"
#include "support/run_program.h"

namespace {

struct SyncRun {
    RunResult result;
    std::string calls;  // the sync calls made, one a line, in order
};

// A run through the preloaded library; `faults` are more of its settings
// ("RASTREL_FAIL_UNLINK_OF=...").
SyncRun runWithSyncs(const TempDir& dir, const std::vector<std::string>& words, const std::string& failOf = "",
                     const std::string& error = "", const std::vector<std::string>& faults = {}) {
    const std::string log = dir.file("syncs.log");
    unlink(log.c_str());
    std::vector<std::string> args = {"env", "LD_PRELOAD=" RASTREL_FAIL_SYNC, "RASTREL_SYNC_LOG=" + log,
                                     "RASTREL_FAIL_SYNC_OF=" + failOf, "RASTREL_FAIL_SYNC=" + error,
                                     "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0"};
    args.insert(args.end(), faults.begin(), faults.end());
    args.push_back(RASTREL_BINARY);
    args.insert(args.end(), words.begin(), words.end());
    SyncRun run;
    run.result = runProgram("/usr/bin/env", args, {dir.path()});
    const Bytes calls = fileExists(log) ? readFile(log) : Bytes{};
    run.calls.assign(calls.begin(), calls.end());
    unlink(log.c_str());
    return run;
}

bool skipWithoutPreload() { return std::string(RASTREL_FAIL_SYNC).empty(); }

const Bytes& source() {
    static const Bytes picture = randomPicture(PictureShape{24, 37, 29, false, 0, false, 7});
    return picture;
}

Bytes added(const Bytes& picture) { return wholeResultFile(kOpeAdd, picture, nullptr, 1); }

}  // namespace

// Which calls each kind of destination gets, in which order.
TEST(E2eDurability, AReplacementIsSyncedThenRenamedThenItsDirectorySynced) {
    if (skipWithoutPreload()) GTEST_SKIP() << "no preloaded library in this build";
    struct Case {
        const char* what;
        bool exists;
        bool hardLinked;
        const char* calls;
    };
    const Case cases[] = {
        {"a new file, as a copy: nothing synced", false, false, ""},
        {"a replacement: the bytes, then the name", true, false, "fdatasync file\nfsync dir\n"},
        {"a file with two links, written in place", true, true, "fdatasync file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        writeFile(dir.file("a.bmp"), source());
        if (c.exists) writeFile(dir.file("d.bmp"), Bytes(300, 0x55));
        if (c.hardLinked) {
            ASSERT_EQ(link(dir.file("d.bmp").c_str(), dir.file("twin.bmp").c_str()), 0);
        }
        const SyncRun run = runWithSyncs(dir, {"d.bmp", "=", "a.bmp", "add", ":1"});
        EXPECT_EQ(run.result.status, 0) << run.result.err;
        EXPECT_EQ(run.calls, c.calls);
        EXPECT_EQ(readFile(dir.file("d.bmp")), added(source()));
        EXPECT_FALSE(hasTemporary(dir.path()));
    }
}

// A disk that fails to keep the new bytes: the run fails as a write does,
// the old file is there as it was (a file written in place gets its old
// bytes back) and no temporary file is left. A name that cannot be
// confirmed after the rename is said as it is: the file holds the new
// picture, with a message of its own and status 2.
TEST(E2eDurability, AFailedSyncIsAWriteErrorAndKeepsTheOldFile) {
    if (skipWithoutPreload()) GTEST_SKIP() << "no preloaded library in this build";
    struct Case {
        const char* failOf;
        const char* error;
        bool inPlace;   // the destination a file with a second link
        bool oldKept;   // else it holds the new picture
    };
    const Case cases[] = {
        {"file", "EIO", false, true},
        {"file", "ENOSPC", false, true},
        {"dir", "EIO", false, false},
        {"dir", "ENOSPC", false, false},
        {"file", "EIO", true, true},
        {"file", "ENOSPC", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failOf) + " " + c.error + (c.inPlace ? " in place" : " replaced"));
        TempDir dir;
        writeFile(dir.file("a.bmp"), source());
        const Bytes old(300, 0x55);
        writeFile(dir.file("d.bmp"), old);
        std::vector<std::string> names{"a.bmp", "d.bmp"};
        if (c.inPlace) {
            ASSERT_EQ(link(dir.file("d.bmp").c_str(), dir.file("twin.bmp").c_str()), 0);
            names.push_back("twin.bmp");
        }
        const SyncRun run = runWithSyncs(dir, {"d.bmp", "=", "a.bmp", "add", ":1"}, c.failOf, c.error);
        EXPECT_EQ(run.result.out, "\n'd.bmp' = 'a.bmp' + 1 (0x1)\n\n");
        if (c.oldKept) {
            EXPECT_EQ(run.result.status, 1);
            EXPECT_EQ(run.result.err, "'d.bmp' write error.\n");
            EXPECT_EQ(readFile(dir.file("d.bmp")), old);
        } else {
            EXPECT_EQ(run.result.status, 2);
            EXPECT_EQ(run.result.err, "'d.bmp' is the new picture, but the system could not confirm it is on the disk.\n");
            EXPECT_EQ(readFile(dir.file("d.bmp")), added(source()));
        }
        if (c.inPlace) {
            EXPECT_EQ(readFile(dir.file("twin.bmp")), readFile(dir.file("d.bmp")));
        }
        EXPECT_EQ(dir.list(), names);
    }
    // The source of an in-place replacement is the file itself: kept too.
    TempDir dir;
    writeFile(dir.file("a.bmp"), source());
    const SyncRun run = runWithSyncs(dir, {"a.bmp", "=", "a.bmp", "add", ":1"}, "file", "EIO");
    EXPECT_EQ(run.result.status, 1);
    EXPECT_EQ(run.calls, "fdatasync file\n");
    EXPECT_EQ(readFile(dir.file("a.bmp")), source());
    EXPECT_EQ(dir.list(), std::vector<std::string>{"a.bmp"});
}

// A disk that fails the sync of a replacement's temporary file, on a file
// system that gives it its hidden name from the start: the run removes the
// file, and where that fails too it says which file it left, the old file
// kept.
TEST(E2eDurability, AFailedSyncRemovesTheTemporaryFileOrNamesIt) {
    if (skipWithoutPreload()) GTEST_SKIP() << "no preloaded library in this build";
    for (const bool removable : {true, false}) {
        SCOPED_TRACE(removable ? "removed" : "left");
        TempDir dir;
        writeFile(dir.file("a.bmp"), source());
        const Bytes old(300, 0x55);
        writeFile(dir.file("d.bmp"), old);
        std::vector<std::string> faults{"RASTREL_NO_UNNAMED=1"};
        if (!removable) faults.push_back("RASTREL_FAIL_UNLINK_OF=.rastrel-");
        const SyncRun run = runWithSyncs(dir, {"d.bmp", "=", "a.bmp", "add", ":1"}, "file", "EIO", faults);
        EXPECT_EQ(run.result.status, 1);
        EXPECT_EQ(run.calls, "fdatasync file\n");
        EXPECT_EQ(readFile(dir.file("d.bmp")), old);
        const std::vector<std::string> names = dir.list();
        if (removable) {
            EXPECT_EQ(run.result.err, "'d.bmp' write error.\n");
            EXPECT_EQ(names, (std::vector<std::string>{"a.bmp", "d.bmp"}));
            continue;
        }
        ASSERT_EQ(names.size(), 3u);
        const std::string& left = names[0];
        EXPECT_EQ(left.rfind(".rastrel-", 0), 0u) << left;
        EXPECT_EQ(run.result.err, "'d.bmp' write error; its temporary file '" + left + "' could not be removed.\n");
        EXPECT_EQ(readFile(dir.file(left)), added(source()));
    }
}

// A new file given the destination's name whose close fails, and whose
// removal then fails too: the message names the file that is left, the
// destination itself.
TEST(E2eDurability, ANewFileThatCannotBeRemovedIsNamedByTheDestination) {
    if (skipWithoutPreload()) GTEST_SKIP() << "no preloaded library in this build";
    for (const bool removable : {true, false}) {
        SCOPED_TRACE(removable ? "removed" : "left");
        TempDir dir;
        writeFile(dir.file("a.bmp"), source());
        std::vector<std::string> faults{"RASTREL_FAIL_CLOSE_OF=written"};
        if (!removable) faults.push_back("RASTREL_FAIL_UNLINK_OF=d.bmp");
        const SyncRun run = runWithSyncs(dir, {"d.bmp", "=", "a.bmp", "add", ":1"}, "", "", faults);
        EXPECT_EQ(run.result.status, 1);
        if (removable) {
            EXPECT_EQ(run.result.err, "'d.bmp' write error.\n");
            EXPECT_EQ(dir.list(), std::vector<std::string>{"a.bmp"});
        } else {
            EXPECT_EQ(run.result.err, "'d.bmp' write error; its temporary file 'd.bmp' could not be removed.\n");
            EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "d.bmp"}));
        }
    }
}
