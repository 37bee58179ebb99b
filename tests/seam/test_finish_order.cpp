// The order in which a result is put on the disk, seen through the sync
// calls of the platform layer (recorded_durability.cpp stands in for the
// system's own): a replacement's bytes are all synced while the old file
// still holds the name, and the directory after the new file took it; a
// file written in place is synced once it is cut to the result's size; a
// new file is not synced at all. A failed sync of the bytes is a write
// error that keeps the system's code, and leaves the old file and no
// temporary file; a failed sync of the name after the rename says that the
// new picture is in place.
// The same on every system,
// Windows included, where no preloaded library can watch the calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/result_file.h"
#include "seam/recorded_durability.h"
#include "support/run_program.h"

namespace {

// Bytes of every value in turn, so that a missing or moved piece shows.
Bytes resultBytes() {
    Bytes bytes(54 + 5000 + 3001);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    return bytes;
}

// The result written as a run writes it: the header, then bands that end
// off a page boundary, then finish. Gives finish's status, or the first
// step's that failed.
Status writeResult(const std::string& dist, const Bytes& bytes, ResultWay& way) {
    ResultFile result;
    if (const Status prepared = result.prepare(dist.c_str(), bytes.size()); !prepared.ok()) return prepared;
    way = result.way();
    if (const Status opened = result.open(); !opened.ok()) return opened;
    const std::size_t pieces[] = {54, 5000, 3001};
    std::size_t at = 0;
    for (const std::size_t n : pieces) {
        if (const Status written = result.write(bytes.data() + at, n); !written.ok()) return written;
        at += n;
    }
    return result.finish();
}

enum class Old { kNone, kAlone, kHardLinked };

struct Scene {
    TempDir dir;
    std::string dist;
    Bytes old;
};

void makeOld(Scene& s, Old old) {
    s.dist = s.dir.file("d.bmp");
    // Longer than the result: a file written in place must be cut.
    s.old = Bytes(9000, 0x5A);
    if (old == Old::kNone) return;
    writeFile(s.dist, s.old);
    if (old == Old::kHardLinked) {
        std::filesystem::create_hard_link(fsPath(s.dist), fsPath(s.dir.file("twin.bmp")));
    }
}

void watch(const std::string& dist, bool failData, bool failDirectory) {
    SyncWatch& w = syncWatch();
    w.destination = dist;
    w.failData = failData;
    w.failDirectory = failDirectory;
    w.seen.clear();
}

}  // namespace

TEST(FinishOrder, EachWayIsSyncedInItsOrder) {
    const Bytes bytes = resultBytes();
    const long long size = static_cast<long long>(bytes.size());
    struct Case {
        const char* what;
        Old old;
        ResultWay way;
    };
    const Case cases[] = {
        {"a new file, as a copy: nothing synced", Old::kNone, ResultWay::kTemporary},
        {"a replacement: every byte while the old file has the name, then the name", Old::kAlone,
         ResultWay::kTemporary},
        {"a file with two links, written in place: synced after the cut", Old::kHardLinked, ResultWay::kInPlace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        makeOld(s, c.old);
        watch(s.dist, false, false);
        ResultWay way = ResultWay::kThroughKernel;
        const Status finished = writeResult(s.dist, bytes, way);
        EXPECT_TRUE(finished.ok());
        EXPECT_EQ(way, c.way);
        const std::vector<SyncSeen>& seen = syncWatch().seen;
        if (c.old == Old::kNone) {
            EXPECT_TRUE(seen.empty());
        }
        if (c.old == Old::kAlone) {
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_EQ(seen[0].call, SyncCall::kData);
            EXPECT_EQ(seen[0].fileSize, size);     // the last page's tail written first
            EXPECT_EQ(seen[0].atName, s.old);      // not renamed yet
            EXPECT_EQ(seen[1].call, SyncCall::kDirectory);
            EXPECT_EQ(seen[1].atName, bytes);      // renamed already
        }
        if (c.old == Old::kHardLinked) {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].call, SyncCall::kData);
            EXPECT_EQ(seen[0].fileSize, size);     // cut before the sync
            EXPECT_EQ(seen[0].atName, bytes);
            EXPECT_EQ(readFile(s.dir.file("twin.bmp")), bytes);
        }
        EXPECT_EQ(readFile(s.dist), bytes);
        EXPECT_FALSE(hasTemporary(s.dir.path()));
    }
}

TEST(FinishOrder, AFailedSyncKeepsTheOldFileOrSaysTheNewOneIsInPlace) {
    const Bytes bytes = resultBytes();
    struct Case {
        const char* what;
        Old old;
        bool failData;
        bool failDirectory;
        bool oldKept;  // else the name holds the result (the rename was made)
    };
    const Case cases[] = {
        {"the new bytes of a replacement", Old::kAlone, true, false, true},
        {"the name of a replacement, after the rename", Old::kAlone, false, true, false},
        {"a file written in place, which gets its old bytes back", Old::kHardLinked, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene s;
        makeOld(s, c.old);
        watch(s.dist, c.failData, c.failDirectory);
        ResultWay way = ResultWay::kThroughKernel;
        const Status finished = writeResult(s.dist, bytes, way);
        // Once the new picture has the name, the failure says so.
        EXPECT_EQ(finished.kind, c.oldKept ? StatusKind::kWriteError : StatusKind::kNotConfirmed);
        EXPECT_STREQ(finished.name, s.dist.c_str());
        // What the system said of the sync travels with the status.
        EXPECT_EQ(finished.systemError, kFailedSyncCode);
        EXPECT_FALSE(syncWatch().seen.empty());
        EXPECT_EQ(readFile(s.dist), c.oldKept ? s.old : bytes);
        if (c.old == Old::kHardLinked) {
            EXPECT_EQ(readFile(s.dir.file("twin.bmp")), readFile(s.dist));
        }
        EXPECT_FALSE(hasTemporary(s.dir.path()));
    }
    watch("", false, false);
}
