// The destination between the moment it is found and the moment it is
// written: a name swapped for a link in between is not followed, and a
// directory moved in between still gets the result. And the bytes: writes
// of any lengths give the file their concatenation, and a write the file
// cannot take fails the result, whether it comes at once or at the end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "engine/result_file.h"
#include "support/platform_capabilities.h"
#include "support/read_picture.h"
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
    ASSERT_TRUE(result.prepare(dist.c_str(), kResult.size()).ok());
    ASSERT_TRUE(result.inPlace());
    ASSERT_EQ(unlink(dist.c_str()), 0);
    ASSERT_EQ(symlink("victim.bmp", dist.c_str()), 0);

    const Status opened = result.open();
    EXPECT_EQ(opened.kind, StatusKind::kCannotCreate);
    EXPECT_EQ(statusText(opened), concat("File '", dist, "' cannot create.\n"));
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
    ASSERT_TRUE(result.prepare(dist.c_str(), kResult.size()).ok());
    ASSERT_FALSE(result.inPlace());
    ASSERT_EQ(rename(dir.file("final").c_str(), dir.file("moved").c_str()), 0);
    ASSERT_EQ(symlink("elsewhere", dir.file("final").c_str()), 0);
    ASSERT_TRUE(result.open().ok());
    ASSERT_TRUE(result.write(kResult.data(), kResult.size()).ok());
    EXPECT_TRUE(result.finish().ok());

    EXPECT_EQ(readFile(dir.file("moved/d.bmp")), kResult);
    EXPECT_EQ(listDirectory(dir.file("moved")), std::vector<std::string>{"d.bmp"});
    EXPECT_EQ(listDirectory(dir.file("elsewhere")), std::vector<std::string>{});
}

// The process's file-size limit set for a while; SIGXFSZ is ignored
// meanwhile, as the program ignores it, so that a write past the limit
// fails instead of ending the test.
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        if (bytes < 0) return;
        rlimit limit = old_;
        limit.rlim_cur = rlim_t(bytes);
        set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    bool set() const { return set_; }

private:
    rlimit old_ {};
    void (*oldHandler_)(int) = SIG_DFL;
    bool set_ = false;
};

struct WriteCase {
    const char* what;
    std::vector<std::size_t> lengths;  // the writes, in turn; the first is the header
    long long limit;                   // the file-size limit, -1 for none
    int failsAt;                       // the write that fails, lengths.size(): finish; -1 none
};

// Lengths around the page boundaries that the writes of a temporary file
// keep to: short writes held back, writes that end on a page, one past
// it, and long ones; limits that stop a write in its middle, a write held
// back (it fails when the file is finished) and a write that ends exactly
// at the limit.
const WriteCase kWriteCases[] = {
    {"the header alone", {54}, -1, -1},
    {"short writes", {54, 1, 2, 3, 100}, -1, -1},
    {"a write that ends on a page, then one byte", {54, 4042, 1}, -1, -1},
    {"writes across pages, shorter and longer than one", {54, 4041, 1, 4096, 3, 12000, 5, 4091}, -1, -1},
    {"empty writes between", {54, 0, 5000, 0, 0, 7}, -1, -1},
    {"bands of a large picture", {54, 262144, 262144, 262144, 1000}, -1, -1},
    {"the limit within a long write", {54, 100, 9000, 50}, 5000, 2},
    {"the limit within a held-back tail", {54, 4042, 100}, 4100, 3},
    {"the limit at the last byte", {54, 4042, 100}, 4196, -1},
};

// Bytes that differ from write to write and from place to place.
Bytes patterned(std::size_t n, std::size_t from) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = std::uint8_t((from + i) * 131 + (from + i) / 251);
    return bytes;
}

TEST(ResultFile, WritesOfAnyLengthsGiveTheirConcatenationOrAWriteError) {
    for (const bool inPlace : {false, true}) {
        for (const WriteCase& c : kWriteCases) {
            SCOPED_TRACE(concat(c.what, inPlace ? ", in place" : ", replaced"));
            TempDir dir;
            writeFile(dir.file("d.bmp"), kOld);
            // A second link makes the destination one that is written in place.
            if (inPlace) {
                ASSERT_EQ(link(dir.file("d.bmp").c_str(), dir.file("twin.bmp").c_str()), 0);
            }
            const std::string dist = dir.file("d.bmp");
            Bytes all;
            std::vector<Bytes> writes;
            for (const std::size_t n : c.lengths) {
                writes.push_back(patterned(n, all.size()));
                all.insert(all.end(), writes.back().begin(), writes.back().end());
            }

            // Without a reservation a file written in place takes what it can.
            if (inPlace && c.limit >= 0 && !kPlatform.reservesRoom) continue;
            int failed = -1;
            {
                ResultFile result;  // dropped at the end of the block, as a run drops it
                ASSERT_TRUE(result.prepare(dist.c_str(), all.size()).ok());
                ASSERT_EQ(result.inPlace(), inPlace);
                const FileSizeLimit limit(c.limit);
                ASSERT_TRUE(c.limit < 0 || limit.set());
                if (!result.open().ok()) {
                    // The room is reserved first: a limit below the result fails here.
                    failed = 0;
                }
                for (std::size_t i = 0; failed < 0 && i < writes.size(); ++i) {
                    if (!result.write(writes[i].data(), writes[i].size()).ok()) failed = int(i);
                }
                if (failed < 0) {
                    const Status finished = result.finish();
                    if (!finished.ok()) {
                        failed = int(writes.size());
                        EXPECT_EQ(finished.kind, StatusKind::kWriteError);
                        EXPECT_EQ(statusText(finished), concat("'", dist, "' write error.\n"));
                    }
                }
            }
            if (inPlace && c.failsAt >= 0) {
                EXPECT_EQ(failed, 0);
            } else {
                EXPECT_EQ(failed, c.failsAt);
            }
            if (failed < 0) {
                EXPECT_EQ(readFile(dist), all);
            } else {
                EXPECT_EQ(readFile(dist), kOld);
            }
            EXPECT_EQ(listDirectory(dir.path()).size(), inPlace ? 2u : 1u);
        }
    }
}

// A file written in place whose write and put-back both fail (a file-size
// limit below both) keeps its old bytes in a copy beside it, and the
// message says where: by the destination's directory, or, where the
// destination is a link, beside the file the link leads to, which that
// directory is not.
TEST(ResultFile, TheMessageOfOldBytesNotPutBackSaysWhereTheyAre) {
    if (!kPlatform.unnamedTemporary) {
        GTEST_SKIP() << "the copy gets its name here by being copied again, which the size limit stops too";
    }
    const Bytes old = patterned(9000, 7);
    const Bytes result = patterned(8000, 3);
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "a link to the file" : "the file itself");
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("keep").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(dir.file("pics").c_str(), 0755), 0);
        writeFile(dir.file("keep/pic.bmp"), old);
        ASSERT_EQ(link(dir.file("keep/pic.bmp").c_str(), dir.file("keep/twin.bmp").c_str()), 0);
        std::string dist = dir.file("keep/pic.bmp");
        if (throughLink) {
            dist = dir.file("pics/d.bmp");
            ASSERT_EQ(symlink("../keep/pic.bmp", dist.c_str()), 0);
        }

        Status failed;
        {
            ResultFile file;
            ASSERT_TRUE(file.prepare(dist.c_str(), result.size()).ok());
            ASSERT_TRUE(file.inPlace());
            ASSERT_TRUE(file.open().ok());
            const FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.set());
            failed = file.write(result.data(), result.size());
            if (failed.ok()) failed = file.finish();
        }
        if (failed.kind == StatusKind::kWriteError && readFile(dir.file("keep/pic.bmp")) == old) {
            GTEST_SKIP() << "the old bytes came back whole (a clone, which no size limit stops)";
        }
        ASSERT_EQ(failed.kind, StatusKind::kNotRestored) << statusText(failed);
        std::vector<std::string> copies;
        for (const std::string& name : listDirectory(dir.file("keep"))) {
            if (name != "pic.bmp" && name != "twin.bmp") copies.push_back(name);
        }
        ASSERT_EQ(copies.size(), 1u) << statusText(failed);
        EXPECT_EQ(readFile(dir.file("keep/" + copies[0])), old);
        EXPECT_EQ(statusText(failed),
                  throughLink ? concat("'", dist, "' could not be put back as it was: its old bytes are in '", copies[0],
                                       "', beside the file it links to.\n")
                              : concat("'", dist, "' could not be put back as it was: its old bytes are in '",
                                       dir.file("keep/" + copies[0]), "'.\n"));
        EXPECT_EQ(listDirectory(dir.file("pics")), throughLink ? std::vector<std::string>{"d.bmp"} : std::vector<std::string>{});
    }
}

// What is at the destination decides the way: a new or plain file is
// replaced through a temporary file (there from prepare on), a file with
// two links or a FIFO is written in place, and what a kernel link leads
// to is written through it.
TEST(ResultFile, WhatIsThereDecidesTheWay) {
    enum class There { kNothing, kPlainFile, kTwoLinks, kFifo, kKernelLink };
    struct WayCase {
        const char* what;
        There there;
        ResultWay way;
    };
    const WayCase cases[] = {
        {"nothing", There::kNothing, ResultWay::kTemporary},
        {"a plain file", There::kPlainFile, ResultWay::kTemporary},
        {"a file with two links", There::kTwoLinks, ResultWay::kInPlace},
        {"a FIFO", There::kFifo, ResultWay::kInPlace},
        {"a kernel link to a file", There::kKernelLink, ResultWay::kThroughKernel},
    };
    for (const WayCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.there == There::kKernelLink && !kPlatform.kernelLinks) continue;
        TempDir dir;
        std::string dist = dir.file("d.bmp");
        int held = -1;
        switch (c.there) {
            case There::kNothing: break;
            case There::kPlainFile: writeFile(dist, kOld); break;
            case There::kTwoLinks:
                writeFile(dist, kOld);
                ASSERT_EQ(link(dist.c_str(), dir.file("twin.bmp").c_str()), 0);
                break;
            case There::kFifo: ASSERT_EQ(mkfifo(dist.c_str(), 0600), 0); break;
            case There::kKernelLink:
                writeFile(dist, kOld);
                held = open(dist.c_str(), O_RDONLY);
                ASSERT_GE(held, 0);
                dist = concat("/proc/self/fd/", std::to_string(held));
                break;
        }
        const std::size_t before = listDirectory(dir.path()).size();
        {
            ResultFile result;
            ASSERT_TRUE(result.prepare(dist.c_str(), kResult.size()).ok());
            EXPECT_EQ(result.way(), c.way);
            EXPECT_EQ(result.inPlace(), c.way != ResultWay::kTemporary);
            // A temporary file has a name of its own from the start only
            // where it cannot be made without one.
            const bool named = c.way == ResultWay::kTemporary && !kPlatform.unnamedTemporary;
            EXPECT_EQ(listDirectory(dir.path()).size(), before + (named ? 1u : 0u));
        }
        // Dropped before it was opened: nothing changed.
        EXPECT_EQ(listDirectory(dir.path()).size(), before);
        if (c.there != There::kNothing && c.there != There::kFifo) {
            EXPECT_EQ(readFile(dir.file("d.bmp")), kOld);
        }
        if (held >= 0) close(held);
    }
}

// The steps go in their order, each once: one out of turn fails, as does
// every step after it, and the old file stays as it was, with no
// temporary file left beside it.
TEST(ResultFile, AStepOutOfTurnFailsAndChangesNothing) {
    enum class Wrong { kWriteBeforeOpen, kFinishBeforeOpen, kOpenTwice, kPrepareTwice, kFinishTwice };
    struct OrderCase {
        const char* what;
        Wrong wrong;
        bool inPlace;
    };
    const OrderCase cases[] = {
        {"a write before open", Wrong::kWriteBeforeOpen, false},
        {"a write before open, in place", Wrong::kWriteBeforeOpen, true},
        {"finish before open", Wrong::kFinishBeforeOpen, false},
        {"open twice", Wrong::kOpenTwice, false},
        {"open twice, in place", Wrong::kOpenTwice, true},
        {"prepare twice", Wrong::kPrepareTwice, false},
        {"finish twice", Wrong::kFinishTwice, false},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string dist = dir.file("d.bmp");
        writeFile(dist, kOld);
        if (c.inPlace) {
            ASSERT_EQ(link(dist.c_str(), dir.file("twin.bmp").c_str()), 0);
        }
        const std::size_t files = c.inPlace ? 2u : 1u;
        Status wrong;
        {
            ResultFile result;
            ASSERT_TRUE(result.prepare(dist.c_str(), kResult.size()).ok());
            switch (c.wrong) {
                case Wrong::kWriteBeforeOpen: wrong = result.write(kResult.data(), kResult.size()); break;
                case Wrong::kFinishBeforeOpen: wrong = result.finish(); break;
                case Wrong::kOpenTwice:
                    ASSERT_TRUE(result.open().ok());
                    wrong = result.open();
                    break;
                case Wrong::kPrepareTwice: wrong = result.prepare(dist.c_str(), kResult.size()); break;
                case Wrong::kFinishTwice:
                    ASSERT_TRUE(result.open().ok());
                    ASSERT_TRUE(result.write(kResult.data(), kResult.size()).ok());
                    ASSERT_TRUE(result.finish().ok());
                    wrong = result.finish();
                    break;
            }
            EXPECT_FALSE(wrong.ok());
            EXPECT_EQ(wrong.name, dist.c_str());
            // Nothing goes on after it.
            EXPECT_FALSE(result.open().ok());
            EXPECT_FALSE(result.write(kResult.data(), kResult.size()).ok());
            EXPECT_FALSE(result.finish().ok());
        }
        EXPECT_EQ(readFile(dist), c.wrong == Wrong::kFinishTwice ? kResult : kOld);
        EXPECT_EQ(listDirectory(dir.path()).size(), files);
    }
}

}  // namespace
