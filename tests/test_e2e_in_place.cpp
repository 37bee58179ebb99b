// What is never lost, whatever stops a run at whatever moment: a
// replacement killed by SIGKILL leaves no file behind and the destination
// old or new; a file with two hard links is never a mix of old and new
// bytes after a signal or when two runs write it at once, and its other
// link always shows what the destination shows; a lock that another run
// holds is said, and nothing is changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "support/platform_capabilities.h"
#include "support/run_program.h"

namespace {

// A black 24-bit source of 12 MiB (it takes no disk space) and a result
// of 16 MiB: a run takes tens of milliseconds, long enough to be stopped
// at many moments of it.
constexpr int kSide = 2048;
constexpr int kRounds = 30;

const Bytes& blackResult() {
    static const Bytes result = filledBmp32(kSide, kSide, 0);
    return result;
}

const Bytes& onesResult() {
    static const Bytes result = filledBmp32(kSide, kSide, 0x00010101);
    return result;
}

Bytes oldBytes(std::size_t size) {
    Bytes old(size);
    for (std::size_t i = 0; i < old.size(); ++i) old[i] = std::uint8_t(i * 11 + 5);
    return old;
}

// How long one run of words takes here, in microseconds.
long timedRun(const TempDir& dir, const std::vector<std::string>& words) {
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = runRastrel(words, {dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    return long(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
}

void sleepMicroseconds(long us) {
    timespec t{us / 1000000, (us % 1000000) * 1000};
    nanosleep(&t, nullptr);
}

// The program's files left in the system's temporary directory.
std::vector<std::string> leftInSystemTemporary() {
    std::vector<std::string> left;
    for (const std::string& name : listDirectory("/tmp")) {
        if (name.rfind(".rastrel-", 0) == 0) left.push_back(name);
    }
    return left;
}

// A replacement killed at a moment drawn at random from the length of a
// run leaves the source that it replaces old or new, and no other file.
TEST(E2eInPlace, ASigkilledReplacementLeavesNothingBehind) {
    if (!kPlatform.unnamedTemporary) GTEST_SKIP() << "this build's temporary file has a name, which SIGKILL leaves";
    std::mt19937 draw(20270102);
    long length = 0;
    {
        TempDir dir;
        ASSERT_TRUE(makeBlackPicture(dir.file("a.bmp"), kSide, kSide));
        length = timedRun(dir, {"a.bmp", "=", "a.bmp", "add", ":1"});
    }
    int old = 0;
    int replaced = 0;
    int between = 0;
    for (int round = 0; round < kRounds; ++round) {
        TempDir dir;
        ASSERT_TRUE(makeBlackPicture(dir.file("a.bmp"), kSide, kSide));
        const Bytes source = readFile(dir.file("a.bmp"));
        Child child = startRastrel({"a.bmp", "=", "a.bmp", "add", ":1"}, {dir.path()});
        ASSERT_TRUE(child.started());
        sleepMicroseconds(long(draw() % std::uint32_t(length + length / 4 + 1)));
        child.signal(SIGKILL);
        (void)child.wait();

        SCOPED_TRACE(concat("round ", std::to_string(round)));
        const Bytes seen = readFile(dir.file("a.bmp"));
        EXPECT_TRUE(seen == source || seen == onesResult()) << seen.size() << " bytes, neither old nor new";
        const std::vector<std::string> names = dir.list();
        if (names.size() == 2 && names[0].rfind(".rastrel-", 0) == 0 && names[0].size() == 15) {
            // Killed between the two calls that name the whole, synced
            // result and rename it over the destination: the one moment a
            // name is left (the manual says so). It holds the new picture
            // whole, the destination the old one.
            EXPECT_EQ(names[1], "a.bmp");
            EXPECT_TRUE(readFile(dir.file(names[0])) == onesResult());
            EXPECT_TRUE(seen == source);
            ++between;
            continue;
        }
        EXPECT_EQ(names, std::vector<std::string>{"a.bmp"});
        (seen == source ? old : replaced) += 1;
    }
    std::printf("killed %d times before the rename, %d after, %d between naming and renaming\n", old, replaced,
                between);
}

// SIGTERM at a moment drawn at random: the file with two links is the old
// one or the result, never a mix, and both names show the same bytes;
// no copy of its old bytes is left, beside it or in /tmp.
TEST(E2eInPlace, ASignalAtAnyMomentNeverMixesAFileWithTwoLinks) {
    std::mt19937 draw(20270103);
    const Bytes old = oldBytes(3 * 1024 * 1024);
    long length = 0;
    {
        TempDir dir;
        ASSERT_TRUE(makeBlackPicture(dir.file("a.bmp"), kSide, kSide));
        writeFile(dir.file("d.bmp"), old);
        ASSERT_EQ(link(dir.file("d.bmp").c_str(), dir.file("twin.bmp").c_str()), 0);
        length = timedRun(dir, {"d.bmp", "=", "a.bmp", "add", ":1"});
    }
    const std::vector<std::string> tmpBefore = leftInSystemTemporary();
    int kept = 0;
    int finished = 0;
    for (int round = 0; round < kRounds; ++round) {
        TempDir dir;
        ASSERT_TRUE(makeBlackPicture(dir.file("a.bmp"), kSide, kSide));
        writeFile(dir.file("d.bmp"), old);
        ASSERT_EQ(link(dir.file("d.bmp").c_str(), dir.file("twin.bmp").c_str()), 0);
        Child child = startRastrel({"d.bmp", "=", "a.bmp", "add", ":1"}, {dir.path()});
        ASSERT_TRUE(child.started());
        sleepMicroseconds(long(draw() % std::uint32_t(length + length / 4 + 1)));
        child.signal(SIGTERM);
        const RunResult r = child.wait();

        SCOPED_TRACE(concat("round ", std::to_string(round)));
        EXPECT_TRUE(r.signal == SIGTERM || r.status == 0) << r.status << " " << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "d.bmp", "twin.bmp"}));
        const Bytes seen = readFile(dir.file("d.bmp"));
        EXPECT_TRUE(seen == old || seen == onesResult()) << seen.size() << " bytes, neither old nor new";
        EXPECT_TRUE(readFile(dir.file("twin.bmp")) == seen);
        (seen == old ? kept : finished) += 1;
    }
    EXPECT_EQ(leftInSystemTemporary(), tmpBefore);
    std::printf("old bytes put back %d times, the result finished %d times\n", kept, finished);
}

// Two runs that write one file with two links at once: each finishes, or
// fails with a message and changes nothing (the other holds the lock, or
// changed the file since it was looked at); the file is always one whole
// picture, the same under both names.
TEST(E2eInPlace, TwoRunsAtOnceNeverMixAFileWithTwoLinks) {
    const Bytes old = oldBytes(3 * 1024 * 1024);
    int both = 0;
    int one = 0;
    for (int round = 0; round < 20; ++round) {
        TempDir dir;
        ASSERT_TRUE(makeBlackPicture(dir.file("a.bmp"), kSide, kSide));
        writeFile(dir.file("d.bmp"), old);
        ASSERT_EQ(link(dir.file("d.bmp").c_str(), dir.file("twin.bmp").c_str()), 0);
        Child adding = startRastrel({"d.bmp", "=", "a.bmp", "add", ":1"}, {dir.path()});
        Child copying = startRastrel({"d.bmp", "=", "a.bmp", "or", ":0"}, {dir.path()});
        ASSERT_TRUE(adding.started() && copying.started());
        const RunResult a = adding.wait();
        const RunResult b = copying.wait();

        SCOPED_TRACE(concat("round ", std::to_string(round)));
        for (const RunResult* r : {&a, &b}) {
            if (r->status == 0) continue;
            EXPECT_EQ(r->status, 1);
            EXPECT_TRUE(r->err == "'d.bmp' is being written by another run; try again once it is done.\n" ||
                        r->err == "File 'd.bmp' cannot create.\n")
                << r->err;
        }
        EXPECT_TRUE(a.status == 0 || b.status == 0) << "neither run wrote the file";
        const Bytes seen = readFile(dir.file("d.bmp"));
        EXPECT_TRUE(seen == onesResult() || seen == blackResult()) << seen.size() << " bytes, not one result";
        if (a.status == 0 && b.status != 0) {
            EXPECT_TRUE(seen == onesResult());
        }
        if (b.status == 0 && a.status != 0) {
            EXPECT_TRUE(seen == blackResult());
        }
        EXPECT_TRUE(readFile(dir.file("twin.bmp")) == seen);
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "d.bmp", "twin.bmp"}));
        (a.status == 0 && b.status == 0 ? both : one) += 1;
    }
    std::printf("both runs wrote in turn %d times, one was refused %d times\n", both, one);
}

// A lock on the destination that another process holds: the run says so
// and leaves the file and its links as they were.
TEST(E2eInPlace, ALockHeldByAnotherRunIsSaidAndChangesNothing) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), filledBmp32(4, 4, 0x00102030));
    const Bytes old = oldBytes(500);
    writeFile(dir.file("d.bmp"), old);
    ASSERT_EQ(link(dir.file("d.bmp").c_str(), dir.file("twin.bmp").c_str()), 0);
    const int held = open(dir.file("d.bmp").c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_SETLK, &lock), 0);

    const RunResult r = runRastrel({"d.bmp", "=", "not", "a.bmp"}, {dir.path()});
    close(held);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "\n'd.bmp' = ~ 'a.bmp'\n\n");
    EXPECT_EQ(r.err, "'d.bmp' is being written by another run; try again once it is done.\n");
    EXPECT_EQ(readFile(dir.file("d.bmp")), old);
    EXPECT_EQ(readFile(dir.file("twin.bmp")), old);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "d.bmp", "twin.bmp"}));
    // Once the lock is gone, the same run writes it.
    const RunResult again = runRastrel({"d.bmp", "=", "not", "a.bmp"}, {dir.path()});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(readFile(dir.file("twin.bmp")), readFile(dir.file("d.bmp")));
    EXPECT_NE(readFile(dir.file("d.bmp")), old);
}

}  // namespace
