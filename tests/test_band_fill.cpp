// The band driver's fill through mappings of the result file, against the
// whole picture: for every depth, both row orders, every form, bands from a
// piece of a row to more than a window, windows from one page group to
// several bands, and several thread counts, the file holds the header and
// exactly the bytes of the result made whole (support/pictures.h). A fault
// stops the fill at its lowest band, whatever the threads; a store that
// the file cannot take is a write error of the thread that stored, never
// a signal that ends the process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "bitmap/bmp_source.h"
#include "bitmap/bmp_write.h"
#include "engine/band_driver.h"
#include "ops/ope.h"
#include "support/band_forms.h"
#include "platform/file_map.h"
#include "support/pictures.h"
#include "support/run_program.h"
#include "support/same_bytes.h"

namespace {

constexpr unsigned kThreadCounts[] = {1, 2, 3, 7};

// The smallest window a test fills: a multiple of every page size.
constexpr std::uint64_t kSmallWindow = std::uint64_t(64) << 10;

// An empty file open for reading and writing, closed when it goes.
class ResultTarget {
public:
    explicit ResultTarget(const std::string& path)
        : path_(path), fd_(open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
    ~ResultTarget() {
        if (fd_ >= 0) close(fd_);
    }
    ResultTarget(const ResultTarget&) = delete;
    ResultTarget& operator=(const ResultTarget&) = delete;
    int fd() const { return fd_; }
    Bytes bytes() const { return readFile(path_); }

private:
    std::string path_;
    int fd_;
};

struct FillRun {
    Status status;
    bool filled = false;
    Bytes file;
};

// Fills a fresh file with the job's result on `threads` threads in windows
// of windowBytes, and gives what it holds then.
FillRun fillFile(const TempDir& dir, const BandJob& job, const BandPlan& plan, unsigned threads,
                 std::uint64_t windowBytes) {
    FillRun run;
    BandBuffers buffers;
    if (!buffers.allocate(job, plan, threads)) {
        run.status = fail(StatusKind::kNoMemory);
        return run;
    }
    ResultTarget file(dir.file("result.bmp"));
    std::uint8_t header[kBmp32HeaderBytes];
    fillBmp32Header(header, plan.width, plan.height);
    FillTarget target{file.fd(), header, sizeof header, windowBytes};
    run.status = fillBands(job, plan, buffers, target, run.filled);
    run.file = file.bytes();
    return run;
}

constexpr BandForm kForms[] = {
    {"image form", kOpeSub, true, 0},
    {"NUMBER form", kOpeAdd, false, 0x30},
    {"not form", kOpeNot, false, -1},
    {"set", kOpeSet, false, 0x01020304},
};


std::uint16_t secondDepthOf(std::uint16_t bits) {
    switch (bits) {
        case 32: return 1;
        case 24: return 8;
        case 8: return 32;
        default: return 24;
    }
}

// The sizes a table case fills: rows of a few pixels to rows wider than a
// window, results of one window to several.
struct Shape {
    std::int32_t width;
    std::int32_t height;
};
constexpr Shape kShapes[] = {{1000, 70}, {33, 2100}, {20000, 3}};

// Band sizes for a shape: a row, a few rows, more rows than a small window
// holds, the whole picture, and pieces of a row (odd, and a small
// window's worth).
std::vector<std::size_t> bandSizes(const Shape& s) {
    const std::size_t w = std::size_t(s.width);
    std::vector<std::size_t> sizes{w, 3 * w + 1, (std::size_t(100) << 10) / 4 / w * w + w, w * std::size_t(s.height)};
    if (w > 777) sizes.push_back(777);
    if (w > kSmallWindow / 4) sizes.push_back(std::size_t(kSmallWindow / 4));
    return sizes;
}

// Depth and row order.
class BandFillTable : public ::testing::TestWithParam<std::tuple<std::uint16_t, bool>> {};

TEST_P(BandFillTable, EveryBandCutWindowAndThreadCountGivesTheWholePictureResult) {
    const std::uint16_t bits = std::get<0>(GetParam());
    const bool topDown = std::get<1>(GetParam());
    TempDir dir;
    std::uint32_t seed = bits * 100u + (topDown ? 50u : 0u);
    unsigned turn = 0;
    for (const Shape& shape : kShapes) {
        const Bytes firstBytes = randomPicture({bits, shape.width, shape.height, topDown, 7, false, ++seed});
        const Bytes secondBytes =
            randomPicture({secondDepthOf(bits), shape.width, shape.height, !topDown, 256, true, ++seed});
        writeFile(dir.file("a.bmp"), firstBytes);
        writeFile(dir.file("b.bmp"), secondBytes);
        SourceFile sources[2];
        ASSERT_TRUE(openBmpSource(dir.file("a.bmp").c_str(), sources[0]).ok());
        ASSERT_TRUE(openBmpSource(dir.file("b.bmp").c_str(), sources[1]).ok());
        for (const BandForm& form : kForms) {
            const Bytes expected = wholeResultFile(form.code, firstBytes, form.image ? &secondBytes : nullptr, form.number);
            ASSERT_FALSE(expected.empty());
            const BandJob job = jobOf(form, sources[0], &sources[1]);
            for (const std::size_t bandPixels : bandSizes(shape)) {
                const BandPlan plan = planBands(shape.width, shape.height, bandPixels);
                // A small window and one of three, in turn with the thread counts.
                ++turn;
                const std::uint64_t window = turn % 2 == 0 ? kSmallWindow : 3 * kSmallWindow;
                for (const unsigned threads : kThreadCounts) {
                    SCOPED_TRACE(concat(form.what, ", ", std::to_string(shape.width), " x ", std::to_string(shape.height),
                                        ", bands of ", std::to_string(bandPixels), " pixels, windows of ",
                                        std::to_string(window), " bytes, ", std::to_string(threads), " threads"));
                    const FillRun run = fillFile(dir, job, plan, threads, window);
                    ASSERT_TRUE(run.status.ok()) << int(run.status.kind);
                    ASSERT_TRUE(run.filled);
                    ASSERT_TRUE(sameBytes(run.file, expected));
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, BandFillTable,
                         ::testing::Combine(::testing::Values(std::uint16_t(32), std::uint16_t(24), std::uint16_t(8),
                                                              std::uint16_t(1)),
                                            ::testing::Bool()),
                         [](const ::testing::TestParamInfo<BandFillTable::ParamType>& info) {
                             return concat(std::to_string(std::get<0>(info.param)), "bit",
                                           std::get<1>(info.param) ? "TopDown" : "BottomUp");
                         });

// A run of the window size a run takes, and a job that must read its
// sources in file order: the same bytes.
TEST(BandFill, RunWindowsAndAJobInFileOrderGiveTheSameBytes) {
    TempDir dir;
    const Bytes first = randomPicture({24, 1500, 800, false, 0, false, 5});
    const Bytes second = randomPicture({8, 1500, 800, true, 200, false, 6});
    writeFile(dir.file("a.bmp"), first);
    writeFile(dir.file("b.bmp"), second);
    SourceFile sources[2];
    ASSERT_TRUE(openBmpSource(dir.file("a.bmp").c_str(), sources[0]).ok());
    ASSERT_TRUE(openBmpSource(dir.file("b.bmp").c_str(), sources[1]).ok());
    const Bytes expected = wholeResultFile(kOpeMul, first, &second, 0);
    const BandPlan plan = planBands(1500, 800, kBandBytes / sizeof(Pixel));
    for (const bool inOrder : {false, true}) {
        BandJob job = makeBandJob(*findOpe(kOpeMul), sources[0], &sources[1], 0);
        job.inFileOrder = inOrder;
        // Too few threads, a small result, or a job in file order, is written where a run makes it.
        EXPECT_FALSE(runFills(job, 1, std::uint64_t(1) << 30, false));
        EXPECT_FALSE(runFills(job, kMinFillThreads - 1, std::uint64_t(1) << 30, false));
        EXPECT_FALSE(runFills(job, kMinFillThreads, kMinFilledResult - 1, false));
        EXPECT_EQ(runFills(job, kMinFillThreads, kMinFilledResult, false), !inOrder && fillsThroughMappings());
        // A replacement on a disk is written.
        EXPECT_FALSE(runFills(job, kMinFillThreads, kMinFilledResult, true));
        for (const unsigned threads : kThreadCounts) {
            SCOPED_TRACE(concat(inOrder ? "in file order, " : "", std::to_string(threads), " threads"));
            const FillRun run = fillFile(dir, job, plan, threads, kFillWindowBytes);
            ASSERT_TRUE(run.status.ok());
            ASSERT_TRUE(run.filled);
            EXPECT_TRUE(sameBytes(run.file, expected));
        }
    }
}

// Sources cut after their check: the fill stops at the lowest band that
// fails, named by its source (the first before the second within a band),
// and every band before it is in the file.
TEST(BandFill, AReadFaultStopsTheFillAtTheLowestBandWhateverTheThreads) {
    struct Case {
        const char* what;
        std::int32_t firstCutRow;   // -1: whole
        std::int32_t secondCutRow;  // -1: whole
        int source;                 // the source named
        std::int32_t faultRow;      // the first row of the band that fails
    };
    // 24-bit 1000 x 60 in bands of 3 rows (12000 bytes): 20 bands over 4 windows of 64 KiB.
    const Case cases[] = {
        {"the first source cut in band 13", 40, -1, 0, 39},
        {"the second source cut in band 2", -1, 7, 1, 6},
        {"the first cut in band 13, the second in band 5", 40, 16, 1, 15},
        {"both cut in band 9: the first is named", 28, 28, 0, 27},
        {"the first cut in its first band", 0, -1, 0, 0},
        {"the first cut in its last band", 59, -1, 0, 57},
    };
    TempDir dir;
    const Bytes firstBytes = randomPicture({24, 1000, 60, false, 0, false, 21});
    const Bytes secondBytes = randomPicture({32, 1000, 60, false, 0, false, 22});
    const Bytes expected = wholeResultFile(kOpeAdd, firstBytes, &secondBytes, 0);
    const BandPlan plan = planBands(1000, 60, 3000);
    ASSERT_EQ(plan.bandCount, 20u);
    for (const Case& c : cases) {
        for (const unsigned threads : kThreadCounts) {
            SCOPED_TRACE(concat(c.what, ", ", std::to_string(threads), " threads"));
            SourceFile sources[2];
            const Bytes* bytes[2] = {&firstBytes, &secondBytes};
            const std::int32_t cuts[2] = {c.firstCutRow, c.secondCutRow};
            // The sources keep these names for their statuses.
            const std::string paths[2] = {dir.file("a.bmp"), dir.file("b.bmp")};
            for (int i = 0; i < 2; ++i) {
                const std::string& path = paths[i];
                writeFile(path, *bytes[i]);
                ASSERT_TRUE(openBmpSource(path.c_str(), sources[i]).ok());
                if (cuts[i] >= 0) {
                    const std::uint64_t size = sources[i].layout.offBits + std::uint64_t(cuts[i]) * sources[i].layout.stride + 1;
                    ASSERT_TRUE(resizeFile(path, (long long)size));
                }
            }
            const BandJob job = makeBandJob(*findOpe(kOpeAdd), sources[0], &sources[1], 0);
            const FillRun run = fillFile(dir, job, plan, threads, kSmallWindow);
            EXPECT_TRUE(run.filled);
            EXPECT_EQ(run.status.kind, StatusKind::kReadError);
            EXPECT_EQ(std::string(run.status.name != nullptr ? run.status.name : ""),
                      dir.file(c.source == 0 ? "a.bmp" : "b.bmp"));
            const std::size_t before = kBmp32HeaderBytes + std::size_t(c.faultRow) * 1000 * 4;
            ASSERT_GE(run.file.size(), before);
            EXPECT_TRUE(sameBytes(Bytes(run.file.begin(), run.file.begin() + std::ptrdiff_t(before)),
                                  Bytes(expected.begin(), expected.begin() + std::ptrdiff_t(before))));
        }
    }
}

// What has no shared mapping (a pipe here; some file systems) is not
// filled, and nothing is written to it: the run then writes its result.
TEST(BandFill, AFileWithoutMappingsIsLeftToTheWriter) {
    TempDir dir;
    const Bytes picture = randomPicture({32, 600, 600, false, 0, false, 3});
    writeFile(dir.file("a.bmp"), picture);
    SourceFile source;
    ASSERT_TRUE(openBmpSource(dir.file("a.bmp").c_str(), source).ok());
    const BandJob job = makeBandJob(*findOpe(kOpeNot), source, nullptr, 0);
    const BandPlan plan = planBands(600, 600, kBandBytes / sizeof(Pixel));
    BandBuffers buffers;
    ASSERT_TRUE(buffers.allocate(job, plan, 3));
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::uint8_t header[kBmp32HeaderBytes];
    fillBmp32Header(header, 600, 600);
    const FillTarget target{pipeFds[1], header, sizeof header};
    bool filled = true;
    EXPECT_TRUE(fillBands(job, plan, buffers, target, filled).ok());
    EXPECT_FALSE(filled);
    close(pipeFds[1]);
    char byte;
    EXPECT_EQ(read(pipeFds[0], &byte, 1), 0);
    close(pipeFds[0]);
}

// Stores into pages the file does not hold (past its end) fail as writes,
// on any thread and on several at once, and the process goes on; stores
// into pages it holds land in the file.
TEST(FileMap, AStoreTheFileCannotHoldIsAWriteErrorOfItsThread) {
    // qemu-user with a 32-bit guest keeps the faulting page of the host's
    // mapping after the handler maps memory over it: the store faults again
    // for ever (arm) or the emulator dies of it (i386). The kernel does not.
    if (kUserModeEmulator && sizeof(void*) == 4) {
        GTEST_SKIP() << "a 32-bit guest of a user-mode emulator: a fault's page cannot be replaced there";
    }
    TempDir dir;
    const ResultTarget target(dir.file("f.bin"));
    const int fd = target.fd();
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sizeForFill(fd, 5000).ok());
    std::uint64_t size = 0;
    ASSERT_TRUE(sizeOfFile(fd, size).ok());
    EXPECT_EQ(size, 5000u);
    const std::uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    {
        MappedWindow window;
        ASSERT_TRUE(window.map(fd, 0, std::size_t(kSmallWindow)).ok());
        EXPECT_TRUE(window.store(4990, bytes, 10).ok());
        // Past the file's last page, on six threads at once, each through
        // a window of its own.
        std::vector<std::thread> threads;
        Status results[6];
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&, t] {
                MappedWindow own;
                results[t] = own.map(fd, 0, std::size_t(kSmallWindow));
                if (results[t].ok()) results[t] = own.store(std::size_t(12288 + 4096 * t), bytes, 16);
            });
        }
        for (std::thread& t : threads) t.join();
        for (const Status& r : results) EXPECT_EQ(r.kind, StatusKind::kWriteError);
        // The page after the file's last one, and then a store that reaches
        // into it from the page before, which the window no longer holds.
        EXPECT_EQ(window.store(8192, bytes, 16).kind, StatusKind::kWriteError);
        EXPECT_EQ(window.store(8190, bytes, 16).kind, StatusKind::kWriteError);
        // Past it the window is lost, whether the page would fault or not.
        EXPECT_EQ(window.store(40000, bytes, 1).kind, StatusKind::kWriteError);
        // Before it the window is still the file's, where the system says
        // which page faulted (a user-mode emulator does not: the whole
        // window is then lost).
        const Status before = window.store(0, bytes, 3);
        if (!kUserModeEmulator) {
            EXPECT_TRUE(before.ok());
        }
        EXPECT_TRUE(window.unmap().ok());
        EXPECT_FALSE(window.mapped());
    }
    const Bytes file = readFile(dir.file("f.bin"));
    ASSERT_EQ(file.size(), 5000u);
    if (!kUserModeEmulator) {
        EXPECT_EQ(Bytes(file.begin(), file.begin() + 3), Bytes({1, 2, 3}));
    }
    EXPECT_EQ(Bytes(file.begin() + 4990, file.end()), Bytes(bytes, bytes + 10));
}

// A fault that no store caught is the system's, as without the handler:
// the process dies of SIGBUS; and so it does of a SIGBUS sent to it.
TEST(FileMap, ASigbusOutsideAStoreStillEndsTheProcess) {
    TempDir dir;
    const ResultTarget target(dir.file("g.bin"));
    const int fd = target.fd();
    ASSERT_GE(fd, 0);
    enum class Cause { kStoreBeyondTheFile, kSentByKill };
    for (const Cause cause : {Cause::kStoreBeyondTheFile, Cause::kSentByKill}) {
        const char* what = cause == Cause::kSentByKill ? "sent by kill" : "a store beyond the file";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!sizeForFill(fd, 0).ok()) _exit(2);
            if (cause == Cause::kSentByKill) {
                kill(getpid(), SIGBUS);
            } else {
                void* p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
                if (p == MAP_FAILED) _exit(3);
                static_cast<volatile std::uint8_t*>(p)[0] = 1;
            }
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << what << ": exited with " << WEXITSTATUS(status);
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), SIGBUS) << what;
        }
    }
}

// The file-size limit of the process ignoring SIGXFSZ, as the program
// does, for the test's scope.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        if (set_) setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return set_; }

private:
    rlimit old_ {};
    void (*oldHandler_)(int) = SIG_DFL;
    bool set_ = false;
};

// The room is made for the whole result before any store: a size limit
// below it is a write error with the system's code, a size within it is
// the file's.
TEST(FileMap, ASizeLimitFailsTheSizingNotAStore) {
    TempDir dir;
    const ResultTarget target(dir.file("h.bin"));
    const int fd = target.fd();
    ASSERT_GE(fd, 0);
    {
        FileSizeLimit limit(1 << 20);
        ASSERT_TRUE(limit.set());
        const Status sized = sizeForFill(fd, (1 << 20) + 1);
        EXPECT_EQ(sized.kind, StatusKind::kWriteError);
        EXPECT_EQ(sized.systemError, EFBIG);
        EXPECT_TRUE(sizeForFill(fd, 1 << 20).ok());
    }
    std::uint64_t size = 0;
    ASSERT_TRUE(sizeOfFile(fd, size).ok());
    EXPECT_EQ(size, std::uint64_t(1) << 20);
}

}  // namespace
