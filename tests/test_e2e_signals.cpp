// Runs stopped by SIGINT, SIGTERM or SIGHUP while they write a large
// result: caught with their temporary file on disk (stopped with SIGSTOP),
// sent the signal and let go on. The temporary file must go, the
// destination stay as it was, and the run end by the signal itself, as a
// shell expects (130, 143, 129).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/platform_capabilities.h"
#include "support/run_program.h"

namespace {

// A black 24-bit source of 48 MiB (it takes no disk space) and a white
// result of 64 MiB: long enough to write to be caught half-way.
constexpr int kSide = 4096;
// A run may end before it is seen with its temporary file; it is then run again.
constexpr int kAttempts = 20;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

const Bytes& whiteResult() {
    static const Bytes result = filledBmp32(kSide, kSide, 0x00FFFFFF);
    return result;
}

Bytes oldDestination(std::size_t size) {
    Bytes old(size);
    for (std::size_t i = 0; i < old.size(); ++i) old[i] = std::uint8_t(i * 7 + 3);
    return old;
}

// The run writes its temporary file and is not in the one step (rename
// and forgetting the name) that holds the signals back until it is done.
bool writingTemporary(const Child& child, const std::string& directory) {
    return holdsTemporary(child.pid(), directory) && !threadBlocks(child.pid(), SIGINT);
}

// Stops the child once `condition` holds, sends it sig and lets it go on.
// Gives false when the child ended before the condition was seen.
bool signalWhen(Child& child, const std::function<bool()>& condition, int sig) {
    if (!child.stopWhen(condition)) return false;
    child.signal(sig);
    child.resume();
    return true;
}

// The first n bytes of a file (fewer when it is shorter).
Bytes headOf(const std::string& path, std::size_t n) {
    Bytes head(n);
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return {};
    const ssize_t got = pread(fd, head.data(), n, 0);
    close(fd);
    head.resize(got < 0 ? 0 : std::size_t(got));
    return head;
}

const char* nameOf(int sig) { return sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : "SIGHUP"; }

TEST(E2eSignals, ASignalRemovesTheTemporaryFileAndEndsTheRun) {
    const Bytes old = oldDestination(3000);
    for (int sig : kSignals) {
        for (bool exists : {false, true}) {
            SCOPED_TRACE(concat(nameOf(sig), exists ? ", over an existing file" : ", a new file"));
            bool caught = false;
            for (int attempt = 0; attempt < kAttempts && !caught; ++attempt) {
                TempDir dir;
                ASSERT_TRUE(makeBlackPicture(dir.file("a.bmp"), kSide, kSide));
                if (exists) writeFile(dir.file("d.bmp"), old);
                const std::vector<std::string> before = dir.list();
                Child child = startRastrel({"d.bmp", "=", "not", "a.bmp"}, {dir.path()});
                ASSERT_TRUE(child.started());
                if (!signalWhen(child, [&] { return writingTemporary(child, dir.path()); }, sig)) continue;
                caught = true;
                const RunResult r = child.wait();

                EXPECT_EQ(r.signal, sig);
                EXPECT_EQ(r.status, 128 + sig);
                EXPECT_EQ(r.out, "\n'd.bmp' = ~ 'a.bmp'\n\n");
                EXPECT_EQ(r.err, "");
                EXPECT_EQ(dir.list(), before);
                if (exists) {
                    EXPECT_EQ(readFile(dir.file("d.bmp")), old);
                }
            }
            EXPECT_TRUE(caught) << "no run was seen with its temporary file";
        }
    }
}

// nohup, and background jobs of some shells, start a program with SIGHUP
// ignored: it stays ignored, and the run finishes.
TEST(E2eSignals, AHangupIgnoredFromTheStartIsIgnored) {
    struct Way {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::vector<int> ignored;
    };
    const std::vector<std::string> words{"d.bmp", "=", "not", "a.bmp"};
    std::vector<Way> ways{{"started with SIGHUP ignored", RASTREL_BINARY, {"rastrel"}, {SIGHUP}}};
    if (access("/usr/bin/nohup", X_OK) == 0) ways.push_back({"under nohup", "/usr/bin/nohup", {"nohup", RASTREL_BINARY}, {}});
    for (Way& way : ways) {
        SCOPED_TRACE(way.what);
        way.args.insert(way.args.end(), words.begin(), words.end());
        bool caught = false;
        for (int attempt = 0; attempt < kAttempts && !caught; ++attempt) {
            TempDir dir;
            ASSERT_TRUE(makeBlackPicture(dir.file("a.bmp"), kSide, kSide));
            writeFile(dir.file("d.bmp"), oldDestination(3000));
            RunOptions options{dir.path()};
            options.ignoredSignals = way.ignored;
            Child child(way.program, way.args, options);
            ASSERT_TRUE(child.started());
            if (!signalWhen(child, [&] { return writingTemporary(child, dir.path()); }, SIGHUP)) continue;
            caught = true;
            const RunResult r = child.wait();

            EXPECT_EQ(r.signal, 0);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "\n'd.bmp' = ~ 'a.bmp'\n\n");
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(readFile(dir.file("d.bmp")) == whiteResult());
            EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "d.bmp"}));
        }
        EXPECT_TRUE(caught) << "no run was seen with its temporary file";
    }
}

// A file with two hard links is written in place: a signal that comes
// once its first new bytes are there puts the old bytes back, with the old
// size, and then ends the run by that signal (or, when the write is done
// by then, lets it finish first). Never a mix of the two.
TEST(E2eSignals, AnInPlaceDestinationIsPutBackOrFinished) {
    const Bytes old = oldDestination(100000);
    const Bytes& result = whiteResult();
    const Bytes header(result.begin(), result.begin() + 54);
    for (int sig : kSignals) {
        SCOPED_TRACE(nameOf(sig));
        bool caught = false;
        for (int attempt = 0; attempt < kAttempts && !caught; ++attempt) {
            TempDir dir;
            ASSERT_TRUE(makeBlackPicture(dir.file("a.bmp"), kSide, kSide));
            writeFile(dir.file("d.bmp"), old);
            ASSERT_EQ(link(dir.file("d.bmp").c_str(), dir.file("twin.bmp").c_str()), 0);
            Child child = startRastrel({"d.bmp", "=", "not", "a.bmp"}, {dir.path()});
            ASSERT_TRUE(child.started());
            if (!signalWhen(child, [&] { return headOf(dir.file("d.bmp"), 54) == header; }, sig)) continue;
            caught = true;
            const RunResult r = child.wait();

            EXPECT_EQ(r.signal, sig);
            EXPECT_EQ(r.out, "\n'd.bmp' = ~ 'a.bmp'\n\n");
            EXPECT_EQ(r.err, "");
            const Bytes seen = readFile(dir.file("d.bmp"));
            EXPECT_TRUE(seen == old || seen == result)
                << seen.size() << " bytes, neither the old file nor the result";
            EXPECT_TRUE(readFile(dir.file("twin.bmp")) == seen);
            EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "d.bmp", "twin.bmp"}));
        }
        EXPECT_TRUE(caught) << "no run was seen writing in place";
    }
}

// A pipe destination whose reader has gone ends the run by SIGPIPE, as any
// tool in a pipeline: the handler leaves that signal alone. The pipe is
// standard output, so the echo has gone to the error stream before.
TEST(E2eSignals, AClosedPipeEndsTheRunBySigpipe) {
    if (!kPlatform.kernelLinks) GTEST_SKIP() << "/dev/stdout and /dev/fd/N lead into /proc, which only the Linux build follows";
    if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "bash is not installed";
    TempDir dir;
    // A result of 256 KiB, more than a pipe holds: the writer meets the closed end.
    ASSERT_TRUE(makeBlackPicture(dir.file("a.bmp"), 256, 256));
    const RunResult r = runProgram(
        "/bin/bash", {"bash", "-c", "\"$0\" /dev/stdout = not a.bmp | true; echo \"${PIPESTATUS[0]}\"", RASTREL_BINARY},
        {dir.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, concat(std::to_string(128 + SIGPIPE), "\n"));
    EXPECT_EQ(r.err, "\n'/dev/stdout' = ~ 'a.bmp'\n\n");
    EXPECT_EQ(dir.list(), std::vector<std::string>{"a.bmp"});
}

}  // namespace
