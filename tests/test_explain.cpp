#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/band_driver.h"
#include "engine/thread_count.h"
#include "platform/file_map.h"
#include "support/any_bmp_bytes.h"
#include "support/bmp_bytes.h"
#include "support/cpus.h"
#include "support/pictures.h"
#include "support/platform_capabilities.h"
#include "support/run_program.h"
#include "support/tmpfs.h"

// rastrel --explain: each refusal of the run's checks said with its reason
// and a way out, the status 0 only when the run would succeed, nothing
// written; and a line of a calculation's shape stays a calculation.

namespace {

// Sorted, because a directory is walked in no set order and the callers compare two lists for
// equality. Only names are compared, so this shows files added or removed, not changed contents.
std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The body is all zeros and stands for whatever follows the first 54 bytes: the rest of a longer
// header, a colour table, pixels. Its size must cover all of these, or the file is also cut short.
Bytes withHeader(BmpFields f, std::size_t bodyBytes) { return bmpFile(f, Bytes(bodyBytes, 0)); }

// A 3 x 1 picture at 4 bits, which only --any-bmp reads: a two-entry
// table, then one row.
Bytes fourBitFile() {
    BmpFields four;
    four.biBitCount = 4;
    four.biWidth = 3;
    four.bfOffBits = 54 + 8;
    Bytes body = lutBytes({0, 0xFFFFFF});
    body.insert(body.end(), {0x10, 0x10, 0, 0});
    return bmpFile(four, body);
}

// The conversions a way out prints for a file, as the user's shell takes
// them: sh and its kin, or Windows' cmd and PowerShell (ImageMagick as
// magick, double quotes, Python by its Windows name, no netpbm). lead is
// "A way out" or "Another way out".
std::string conversionsOf(const std::string& name, const std::string& to, bool trueColor,
                          const std::string& lead = "A way out") {
    const std::string type = trueColor ? " -type TrueColor" : "";
    if (!kPosixSystem) {
        return "  " + lead + ": make a plain BMP of it with one of\n"
               "    magick \"" + name + "\" -compress none" + type + " \"BMP3:" + to + "\"   (ImageMagick)\n"
               "    python -c \"from PIL import Image; Image.open(r'" + name + "').save(r'" + to +
               "')\"   (Python; needs Pillow)\n";
    }
    return "  " + lead + ": make a plain BMP of it with one of\n"
           "    convert '" + name + "' -compress none" + type + " BMP3:'" + to + "'   (ImageMagick)\n"
           "    anytopnm '" + name + "' | ppmtobmp -bpp=24 > '" + to + "'   (netpbm)\n"
           "    python3 -c \"from PIL import Image; Image.open('" + name + "').save('" + to + "')\"   (Python; needs Pillow)\n";
}

// Parts of a way out found in the conversions of every shell.
const std::string kTrueColorBmp3 = kPosixSystem ? "-type TrueColor BMP3:" : "-type TrueColor \"BMP3:";
const std::string kNetpbmOrMagick = kPosixSystem ? "ppmtobmp -bpp=24" : "magick \"";

// One refused file. The label goes into the trace of a failure; the two text parts are looked up
// anywhere in the output, so they need not be whole sentences.
struct Case {
    std::string what;
    Bytes file;
    std::string reason;  // a part of the line that says why
    std::string wayOut;  // a part of the way out
};

std::vector<Case> refusedFiles() {
    std::vector<Case> cases;
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.resize(80, 0);
    cases.push_back({"PNG", png, "it looks like a PNG picture", kTrueColorBmp3});
    Bytes jpeg = {0xff, 0xd8, 0xff, 0xe0};
    jpeg.resize(80, 0);
    cases.push_back({"JPEG", jpeg, "it looks like a JPEG picture", kNetpbmOrMagick});
    Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
    gif.resize(80, 0);
    cases.push_back({"GIF", gif, "it looks like a GIF picture", "Image.open("});
    Bytes tiff = {'I', 'I', '*', 0};
    tiff.resize(80, 0);
    cases.push_back({"TIFF", tiff, "it looks like a TIFF picture", "-type TrueColor"});
    Bytes ppm = {'P', '6', '\n', '4', ' ', '4', '\n', '2', '5', '5', '\n'};
    ppm.resize(11 + 48, 7);
    cases.push_back({"PPM", ppm, "a netpbm picture", "-type TrueColor"});
    Bytes text(80, 'x');
    cases.push_back({"text", text, "it does not start with \"BM\"", "BMP3:"});

    BmpFields f;
    f.bfReserved1 = 1;
    cases.push_back({"reserved", withHeader(f, 4), "reserved word", "BMP3:"});
    f = {};
    f.biPlanes = 3;
    cases.push_back({"planes", withHeader(f, 4), "3 planes, not 1", "BMP3:"});
    for (auto [code, name] : std::vector<std::pair<std::uint32_t, const char*>>{
             {1, "RLE8"}, {2, "RLE4"}, {3, "BI_BITFIELDS"}, {4, "JPEG (a JPEG"}, {5, "PNG (a PNG"}}) {
        f = {};
        f.biCompression = code;
        f.biBitCount = code == 1 ? 8 : code == 2 ? 4 : code == 3 ? 16 : 24;
        cases.push_back({name, withHeader(f, 4), name, "-type TrueColor"});
    }
    f = {};
    f.biCompression = 3;
    f.biBitCount = 32;
    cases.push_back({"40 with bit fields", withHeader(f, 16),
                     "BI_BITFIELDS (pixels laid out by bit masks), in the 40-byte header", "BMP3:"});
    for (std::uint32_t size : {56u, 64u, 108u, 124u}) {
        f = {};
        f.biSize = size;
        f.bfOffBits = 14 + size;
        cases.push_back({"24 bits, long header", withHeader(f, size - 40 + 4),
                         size == 64 ? "an OS/2 2.x header" : std::string("the ") + std::to_string(size) + "-byte header",
                         "BMP3:"});
    }
    f = {};
    f.biBitCount = 8;
    f.biSize = 124;
    f.bfOffBits = 14 + 124 + 8;
    cases.push_back({"8 bits, 124-byte header", withHeader(f, 124 - 40 + 8 + 4), "an 8-bit file with the 124-byte header",
                     "-type TrueColor"});
    f = {};
    f.biBitCount = 1;
    f.biSize = 108;
    f.bfOffBits = 14 + 108 + 8;
    cases.push_back({"1 bit, 108-byte header", withHeader(f, 108 - 40 + 8 + 4), "a 1-bit file with the 108-byte header",
                     "-type TrueColor"});
    f = {};
    f.biBitCount = 1;
    f.bfOffBits = 54 + 4 * 4;
    cases.push_back({"1 bit, 4 entries", withHeader(f, 16 + 4), "colour table has 4 entries, not 2", "-type TrueColor"});
    f = {};
    f.biBitCount = 8;
    f.bfOffBits = 60;
    cases.push_back({"8 bits, half an entry", withHeader(f, 6 + 4), "not a whole number of 4-byte entries",
                     "-type TrueColor"});
    for (std::uint16_t bits : {2, 4, 16, 64}) {
        f = {};
        f.biBitCount = bits;
        cases.push_back({"depth", withHeader(f, 8), std::string("it has ") + std::to_string(bits) + " bits a pixel",
                         "-type TrueColor"});
    }
    f = {};
    f.biWidth = 4;
    f.biHeight = 4;
    cases.push_back({"cut short", withHeader(f, 20), "it has 74 bytes, its pixels need 102", "copy it again"});
    f.biSizeImage = 64;
    cases.push_back({"cut short, biSizeImage filled", withHeader(f, 20),
                     "it has 74 bytes, but its header puts their end at byte 118", "copy it again"});
    f = {};
    f.biWidth = 4;
    f.biHeight = 4;
    f.biSizeImage = 8;
    cases.push_back({"biSizeImage too small", withHeader(f, 64), "biSizeImage (8) is smaller than its pixels", "BMP3:"});
    f = {};
    f.biWidth = 0;
    cases.push_back({"no width", withHeader(f, 4), "0 x 1 pixels", "BMP3:"});
    cases.push_back({"too small", Bytes(20, 'B'), "it has 20 bytes, too few", ""});
    return cases;
}

}  // namespace

TEST(Explain, EveryRefusedKindOfFileGetsItsReasonAndAWayOut) {
    TempDir dir;
    for (const Case& c : refusedFiles()) {
        SCOPED_TRACE(c.what);
        writeFile(dir.file("in.bmp"), c.file);
        // Taken after in.bmp is written and before the program starts, so that any name added by
        // the explanation shows up in the second listing.
        const auto before = filesIn(dir.path());
        const RunResult r = runRastrel({"--explain", "in.bmp"}, {dir.path()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(contains(r.out, "'in.bmp' cannot be read: ")) << r.out;
        EXPECT_TRUE(contains(r.out, c.reason)) << r.out;
        EXPECT_TRUE(contains(r.out, c.wayOut)) << r.out;
        EXPECT_TRUE(contains(r.out, "Not every file can be read.\n")) << r.out;
        EXPECT_EQ(filesIn(dir.path()), before);
        // The run refuses the same file, as the explanation says.
        EXPECT_EQ(runRastrel({"out.bmp", "=", "not", "in.bmp"}, {dir.path()}).status, 1);
    }
}

TEST(Explain, ACalculationSaysEveryReasonAtOnce) {
    TempDir dir;
    writeFile(dir.file("wide.bmp"), trueColorFile(24, 4, 2, std::vector<std::uint32_t>(8, 0x00102030)));
    writeFile(dir.file("tall.bmp"), trueColorFile(32, 2, 4, std::vector<std::uint32_t>(8, 0x00102030)));
    ASSERT_TRUE(makeDirectory(dir.file("adir")));
    struct Line {
        std::vector<std::string> words;
        int status;
        std::vector<std::string> parts;
    };
    const std::vector<Line> lines = {
        {{"o.bmp", "=", "wide.bmp", "add", ":16"}, 0,
         {"'wide.bmp' can be read: 24-bit, 4 x 2 pixels.\n'o.bmp' can be written.\n"
          "The result would be made on 1 thread.\nThe calculation would succeed.\n"}},
        {{"o.bmp", "=", "not", "wide.bmp"}, 0,
         {"'o.bmp' can be written.\nThe result would be made on 1 thread.\nThe calculation would succeed.\n"}},
        {{"o.bmp", "=", "wide.bmp", "add", "tall.bmp"}, 1,
         {"The two sources differ in size: 'wide.bmp' is 4 x 2, 'tall.bmp' is 2 x 4 pixels.\n",
          "The calculation would fail.\n"}},
        {{"o.bmp", "=", "wide.bmp", "add", "16"}, 1,
         {"'16' cannot be read: it cannot be opened", "a NUMBER needs its colon, as in ':16'"}},
        {{"o.bmp", "=", "wide.bmp", "and", "0xff"}, 1, {"as in ':0xff'"}},
        {{"adir", "=", "adir", "add", "missing.bmp"}, 1,
         {"'adir' cannot be read: it is a directory, not a file.\n", "'missing.bmp' cannot be read: it cannot be opened",
          "'adir' cannot be created: it is a directory.\n"}},
        {{"nodir/o.bmp", "=", "not", "wide.bmp"}, 1, {"'nodir/o.bmp' cannot be created: its directory cannot be reached"}},
        {{"o.bmp", "=", "wide.bmp", "plus", "tall.bmp"}, 1, {"'plus' is not an operator of this form"}},
        {{"o.bmp", "=", "wide.bmp", "add", ":x"}, 1, {"':x' is not a NUMBER"}},
        {{"o.bmp", "=", "nicht", "wide.bmp"}, 1, {"'nicht' is not an operator of the not form"}},
        {{"o.bmp", "=", "wide.bmp"}, 1, {"four or five words"}},
        {{std::string(300, 'n'), "=", "not", "wide.bmp"}, 1, {"longer than the 259 bytes"}},
    };
    const auto before = filesIn(dir.path());
    for (const Line& l : lines) {
        std::vector<std::string> words = {"--explain"};
        words.insert(words.end(), l.words.begin(), l.words.end());
        SCOPED_TRACE(l.words[0] + " " + l.words[2]);
        const RunResult r = runRastrel(words, {dir.path()});
        EXPECT_EQ(r.status, l.status) << r.out;
        EXPECT_EQ(r.err, "");
        for (const std::string& p : l.parts) EXPECT_TRUE(contains(r.out, p)) << p << "\n" << r.out;
        // Only a calculation that would succeed says its threads.
        EXPECT_EQ(contains(r.out, "The result would be made on "), l.status == 0) << r.out;
    }
    EXPECT_EQ(filesIn(dir.path()), before);  // nothing written, no temporary file left
}

// A calculation that would succeed says, on the line before the last, the
// threads its run would make the result on: the run's own count, under
// every pinning the run could be started with.
TEST(Explain, ACalculationThatWouldSucceedSaysItsThreads) {
    TempDir dir;
    struct Shape {
        const char* name;
        std::int32_t width;
        std::int32_t height;
    };
    // 1024 x 1024 is a result of 4 MiB of pixels, the least that is made on
    // threads; 1025 x 1023 is 4 bytes short of it, though its file (with the
    // header) is larger: the run makes it alone.
    const Shape shapes[] = {{"threaded.bmp", 1024, 1024}, {"alone.bmp", 1025, 1023}};
    for (const Shape& shape : shapes) ASSERT_TRUE(makeBlackPicture(dir.file(shape.name), shape.width, shape.height));
    // Not pinned, and on the first one and two CPUs, where the affinity mask
    // sets the threads.
    const std::vector<Pinning> pinnings = pinningsUpTo(kPlatform.affinityMask ? 2 : 0);
    for (const Shape& shape : shapes) {
        const std::uint64_t pixelBytes = std::uint64_t(4) * std::uint64_t(shape.width) * std::uint64_t(shape.height);
        for (const Pinning& pinning : pinnings) {
            // What runThreads gives the run under this pinning.
            unsigned threads = runThreads(pixelBytes);
            if (!pinning.cpus.empty()) {
                const PinnedCounts counts = countsWhenPinned(pinning.cpus, pixelBytes);
                ASSERT_TRUE(counts.ran) << pinning.what;
                threads = counts.threads;
            }
            const std::string said = "The result would be made on " + std::to_string(threads) +
                                     (threads == 1 ? " thread.\n" : " threads.\n") + "The calculation would succeed.\n";
            const std::vector<std::vector<std::string>> lines = {{"o.bmp", "=", "not", shape.name},
                                                                 {"o.bmp", "=", shape.name, "add", ":16"},
                                                                 {"o.bmp", "=", shape.name, "add", shape.name}};
            for (const std::vector<std::string>& words : lines) {
                SCOPED_TRACE(concat(shape.name, " ", words[2], ", ", pinning.what));
                std::vector<std::string> args = {"--explain"};
                args.insert(args.end(), words.begin(), words.end());
                RunResult r;
                if (pinning.cpus.empty()) {
                    r = runRastrel(args, {dir.path()});
                } else {
                    const PinnedCommand command = pinnedCommand(pinning, RASTREL_BINARY, args);
                    r = runProgram(command.program, command.args, {dir.path()});
                }
                EXPECT_EQ(r.status, 0) << r.out;
                EXPECT_EQ(r.err, "");
                ASSERT_GE(r.out.size(), said.size()) << r.out;
                EXPECT_EQ(r.out.substr(r.out.size() - said.size()), said) << r.out;
                // Where the rule leaves no choice, the count is known.
                if (shape.width == 1025 || pinning.cpus.size() == 1) {
                    EXPECT_TRUE(contains(r.out, "The result would be made on 1 thread.\n")) << r.out;
                }
            }
        }
    }
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"alone.bmp", "threaded.bmp"}));
}

// A result large enough to be filled through mappings: the count is the
// fill's for a new file and for a replacement on tmpfs, the writer's (at
// most kWriterThreadCap) for a replacement on a disk and for a pipe.
TEST(Explain, TheThreadsSaidAreThoseOfTheWayTheResultIsMade) {
    TempDir dir;
    // 2900 x 2900: a result of 32 MiB and more.
    const std::int32_t side = 2900;
    const std::uint64_t pixelBytes = std::uint64_t(4) * side * side;
    ASSERT_GE(pixelBytes, kMinFilledResult);
    ASSERT_TRUE(makeBlackPicture(dir.file("a.bmp"), side, side));
    const unsigned all = runThreads(pixelBytes);
    const bool fills = fillsThroughMappings() && all >= kMinFillThreads;
    const unsigned written = std::min(all, kWriterThreadCap);
    auto said = [](unsigned n) {
        return concat("The result would be made on ", std::to_string(n), n == 1 ? " thread.\n" : " threads.\n");
    };
    struct Case {
        const char* what;
        std::string dist;
        unsigned threads;
    };
    std::vector<Case> cases = {{"a new file", "new.bmp", fills ? all : written}};
    // A replacement in a temporary directory on a tmpfs is one on tmpfs.
    const bool temporaryOnTmpfs = isOnTmpfs(dir.path());
    if (!temporaryOnTmpfs) cases.push_back({"a replacement on this disk", "a.bmp", written});
    if (kPosixSystem) cases.push_back({"a device", "/dev/null", written});
    // A folder on tmpfs, where there is one.
    const SubOnTmpfs shm(dir);
    if (kPosixSystem && !shm.path().empty()) {
        writeFile(shm.path() + "/old.bmp", Bytes(100, 1));
        cases.push_back({"a replacement on tmpfs", shm.path() + "/old.bmp", fills ? all : written});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = runRastrel({"--explain", c.dist, "=", "a.bmp", "add", ":1"}, {dir.path()});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(contains(r.out, said(c.threads))) << r.out;
    }
    if (temporaryOnTmpfs) GTEST_SKIP() << kTemporaryDirectoryOnTmpfs;
}

TEST(Explain, AReadOnlyDestinationIsSaidWithTheSystemsReason) {
    if (!kPosixSystem) GTEST_SKIP() << kNeedsPosix << ": permission bits";
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(24, 1, 1, {0}));
    writeFile(dir.file("ro.bmp"), trueColorFile(24, 1, 1, {0}));
    // This replaces all permission bits, leaving the owner the right to read and nobody the right
    // to write.
    std::filesystem::permissions(dir.file("ro.bmp"), std::filesystem::perms::owner_read);
    const RunResult r = runRastrel({"--explain", "ro.bmp", "=", "not", "a.bmp"}, {dir.path()});
    // The plain run tells whether the permission bits bind this user at all. It comes after the
    // explanation, because a run that succeeds overwrites ro.bmp and changes what there is to
    // explain.
    const RunResult run = runRastrel({"ro.bmp", "=", "not", "a.bmp"}, {dir.path()});
    if (run.status == 0) GTEST_SKIP() << "this user writes read-only files (root)";
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.out, "'ro.bmp' cannot be created: the file exists and may not be written: Permission denied.\n"))
        << r.out;
}

TEST(Explain, ALineOfACalculationsShapeStaysACalculation) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(24, 1, 1, {0x00102030}));
    // With "=" as the second word, --explain is the name of the result file, and the program
    // calculates instead of explaining.
    const RunResult r = runRastrel({"--explain", "=", "not", "a.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\n'--explain' = ~ 'a.bmp'\n\n");
    EXPECT_EQ(r.err, "");
    // Each channel is inverted: 0x10, 0x20, 0x30 become 0xEF, 0xDF, 0xCF, while the top byte stays
    // 0.
    EXPECT_EQ(readFile(dir.file("--explain")), expectedBmp32(1, 1, {0x00EFDFCF}));
    // Alone it is no question the program answers: the usage text, as before.
    const RunResult alone = runRastrel({"--explain"}, {dir.path()});
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(alone.out, "");
    // Compared with what another unusable command line prints, so the usage text can change
    // without touching this test.
    EXPECT_EQ(alone.err, runRastrel({"x"}).err);
}

TEST(Explain, FilesAreSaidOneByOne) {
    TempDir dir;
    writeFile(dir.file("good.bmp"), indexedFile(8, 2, 1, {0, 0xffffff}, {{0, 1}}));
    const RunResult r = runRastrel({"--explain", "good.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "'good.bmp' can be read: 8-bit, 2 x 1 pixels.\nEvery file can be read.\n");
    // One unreadable file is enough for status 1, yet the readable one before it must still be
    // reported.
    const RunResult two = runRastrel({"--explain", "good.bmp", "missing.bmp"}, {dir.path()});
    EXPECT_EQ(two.status, 1);
    EXPECT_TRUE(contains(two.out, "'good.bmp' can be read")) << two.out;
    EXPECT_TRUE(contains(two.out, "'missing.bmp' cannot be read: it cannot be opened")) << two.out;
}

namespace {

// The name is handed over as the shell's $0 instead of being pasted into the script, so no
// character in it is read as shell syntax.
bool shellFinds(const std::string& command) {
    return runProgram("/bin/sh", {"sh", "-c", "command -v \"$0\" >/dev/null", command}).status == 0;
}

// A python3 that has Pillow, as a folder to put first on PATH (its
// python3 is that one), or "" when none has.
std::string pythonWithPillow(const TempDir& dir) {
    // The python3 found on PATH is tried first, then the system's own, which may have Pillow when
    // the first does not.
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        if (runProgram("/bin/sh", {"sh", "-c", "\"$0\" -c 'import PIL' 2>/dev/null", python}).status != 0) continue;
        const std::string bin = dir.file("bin");
        makeDirectory(bin);
        // command -v turns a bare name into its full path, which the link needs as its target.
        // Here $0 is the interpreter and $1 the folder.
        runProgram("/bin/sh", {"sh", "-c", "ln -sf \"$(command -v \"$0\")\" \"$1/python3\"", python, bin});
        return bin;
    }
    return "";
}

// The commands of a way out, as printed: the lines that start with four blanks.
std::vector<std::string> wayOutCommands(const std::string& out) {
    std::vector<std::string> commands;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // rfind with position 0 can match only at the start of the line, so this skips every line
        // that does not begin with four blanks.
        if (line.rfind("    ", 0) != 0) continue;
        // Drops the indent and a closing note set off by three blanks and a bracket: "    cmd
        // (note)" has the note's blanks at 7, and 3 characters from position 4 give "cmd". Without
        // a note rfind returns npos, the count is huge, and substr takes the rest of the line.
        line = line.substr(4, line.rfind("   (") - 4);
        commands.push_back(line);
    }
    return commands;
}

}  // namespace

// Pictures as the tools people use make them, each refused by the run:
// the explanation names the cause, and every way out it prints, run as
// printed, makes a file the run reads.
TEST(Explain, WaysOutWorkOnWhatTheToolsMake) {
    if (!kPosixSystem) GTEST_SKIP() << kNeedsPosix << ": the tools run through a shell";
    TempDir dir;
    const std::string bin = pythonWithPillow(dir);
    const bool magick = shellFinds("convert");
    const bool netpbm = shellFinds("ppmtobmp") && shellFinds("anytopnm");
    if (!magick || bin.empty() || !netpbm) {
        GTEST_SKIP() << "needs ImageMagick, Pillow and netpbm (Debian: imagemagick python3-pil netpbm)";
    }
    const std::string path = "PATH=" + bin + ":$PATH; R='" RASTREL_BINARY "'; ";
    auto sh = [&](const std::string& command) {
        return runProgram("/bin/sh", {"sh", "-c", path + "cd \"$0\" && " + command, dir.path()});
    };
    ASSERT_EQ(sh("convert -size 64x16 gradient:red-blue grad.png && convert -size 8x4 xc:red -fill blue "
                 "-draw 'point 1,1' few.png && convert -size 8x4 gradient:red-blue g8.png && convert -size 8x4 pattern:checkerboard -monochrome mono.png")
                  .status,
              0);
    struct Made {
        const char* name;
        const char* command;
        const char* reason;
    };
    const std::vector<Made> made = {
        {"im.bmp", "convert grad.png im.bmp", "RLE8 (run-length encoded 8-bit pixels), in the 124-byte header"},
        {"im_bmp3.bmp", "convert few.png -compress none BMP3:im_bmp3.bmp", "it has 4 bits a pixel"},
        {"im_alpha.bmp", "convert grad.png -alpha on im_alpha.bmp", "BI_BITFIELDS"},
        {"im_mono.bmp", "convert mono.png im_mono.bmp", "a 1-bit file with the 108-byte header"},
        {"im_os2.bmp", "convert grad.png BMP2:im_os2.bmp", "the 12-byte OS/2 1.x header"},
        {"pbm.bmp", "pngtopnm g8.png | ppmtobmp > pbm.bmp 2>/dev/null", "it has 4 bits a pixel"},
        {"pil_cut.bmp",
         "python3 -c \"from PIL import Image; Image.open('grad.png').convert('RGB').save('p.bmp')\" && "
         "head -c 1000 p.bmp > pil_cut.bmp",
         "but its header puts their end at byte 3126"},
        {"grad.png", "true", "it looks like a PNG picture"},
    };
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        ASSERT_EQ(sh(m.command).status, 0);
        ASSERT_EQ(runRastrel({"o.bmp", "=", "not", m.name}, {dir.path()}).status, 1);
        const RunResult r = runRastrel({"--explain", m.name}, {dir.path()});
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(contains(r.out, m.reason)) << r.out;
        // --any-bmp is the first way out exactly where that option reads the file.
        const bool anyBmpSaid = contains(r.out, "\n  A way out: rastrel --any-bmp reads it: ");
        EXPECT_EQ(runRastrel({"--any-bmp", "o.bmp", "=", "not", m.name}, {dir.path()}).status, anyBmpSaid ? 0 : 1);
        const std::vector<std::string> commands = wayOutCommands(r.out);
        // The same file through a pipe: its ways out go into the pipe.
        const RunResult piped = sh(std::string("cat '") + m.name + "' | \"$R\" --explain /dev/stdin");
        EXPECT_EQ(piped.status, 1);
        EXPECT_FALSE(contains(piped.out, "/dev/stdin.") || contains(piped.out, "/dev/stdin-")) << piped.out;
        const std::vector<std::string> pipeCommands = wayOutCommands(piped.out);
        if (std::string(m.name) == "pil_cut.bmp") {
            EXPECT_TRUE(commands.empty());  // no tool makes the missing pixels
            EXPECT_TRUE(pipeCommands.empty());
            continue;
        }
        ASSERT_EQ(commands.size(), 3u) << r.out;
        for (const std::string& c : commands) {
            SCOPED_TRACE(c);
            std::string out;  // the last quoted .bmp name: the converted file
            const std::regex quoted(R"('([^']+\.bmp)')");
            for (std::sregex_iterator it(c.begin(), c.end(), quoted), end; it != end; ++it) out = (*it)[1];
            std::filesystem::remove(dir.file(out));
            ASSERT_EQ(sh(c).status, 0);
            const RunResult ok = runRastrel({"--explain", out}, {dir.path()});
            EXPECT_EQ(ok.status, 0) << ok.out;
            EXPECT_EQ(runRastrel({"o.bmp", "=", "not", out}, {dir.path()}).status, 0);
        }
        // Each, fed the file and ending in a run, makes a source the run reads.
        ASSERT_EQ(pipeCommands.size(), 3u) << piped.out;
        const std::string feed = "... | ";
        const std::string run = " | rastrel ... /dev/stdin ...";
        for (const std::string& c : pipeCommands) {
            SCOPED_TRACE(c);
            ASSERT_EQ(c.rfind(feed, 0), 0u);
            ASSERT_EQ(c.substr(c.size() - run.size()), run);
            const std::string conversion = c.substr(feed.size(), c.size() - feed.size() - run.size());
            std::filesystem::remove(dir.file("o.bmp"));
            const RunResult made = sh(std::string("cat '") + m.name + "' | " + conversion + " | \"$R\" o.bmp = not /dev/stdin");
            EXPECT_EQ(made.status, 0) << made.err;
            EXPECT_TRUE(fileExists(dir.file("o.bmp")));
        }
    }
}

// A file that the plain reader refuses and --any-bmp's reads gets that
// option as its first way out, with what the option reads, and the other
// ways out after it; a file that neither reads gets none.
TEST(Explain, AFileThatOnlyAnyBmpReadsGetsThatOptionFirst) {
    TempDir dir;
    writeFile(dir.file("four.bmp"), fourBitFile());
    writeFile(dir.file("v5.bmp"), anyBmpFile({.infoSize = 124, .width = 2, .height = 2, .bits = 24, .pixels = Bytes(16, 7)}));
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.resize(80, 0);
    writeFile(dir.file("png.bmp"), png);
    const RunResult r = runRastrel({"--explain", "four.bmp", "v5.bmp", "png.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "'four.bmp' cannot be read: it has 4 bits a pixel; only 1, 8, 24 and 32 are read.\n"
                     "  A way out: rastrel --any-bmp reads it: 4-bit, 3 x 1 pixels.\n" +
                         conversionsOf("four.bmp", "four-plain.bmp", true, "Another way out") +
                         "'v5.bmp' cannot be read: it has the 124-byte header (BITMAPV5HEADER); at 24 bits only the "
                         "40-byte header is read.\n"
                         "  A way out: rastrel --any-bmp reads it: 24-bit, 2 x 2 pixels.\n" +
                         conversionsOf("v5.bmp", "v5-plain.bmp", false, "Another way out") +
                         "'png.bmp' cannot be read: it is not a BMP file: it looks like a PNG picture.\n" +
                         conversionsOf("png.bmp", "png-plain.bmp", true) + "Not every file can be read.\n");
    // In a calculation too, each source on its own.
    const RunResult calc = runRastrel({"--explain", "o.bmp", "=", "v5.bmp", "sub", "four.bmp"}, {dir.path()});
    EXPECT_EQ(calc.status, 1);
    EXPECT_TRUE(contains(calc.out, "  A way out: rastrel --any-bmp reads it: 24-bit, 2 x 2 pixels.\n"
                                   "  Another way out: make a plain BMP")) << calc.out;
    EXPECT_TRUE(contains(calc.out, "  A way out: rastrel --any-bmp reads it: 4-bit, 3 x 1 pixels.\n")) << calc.out;
    // With the option the files are read, and the way out is no longer one.
    const RunResult any = runRastrel({"--explain", "--any-bmp", "four.bmp", "v5.bmp"}, {dir.path()});
    EXPECT_EQ(any.status, 0);
    EXPECT_EQ(any.out, "'four.bmp' can be read: 4-bit, 3 x 1 pixels.\n'v5.bmp' can be read: 24-bit, 2 x 2 pixels.\n"
                       "Every file can be read.\n");
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"four.bmp", "png.bmp", "v5.bmp"}));
}

// A source that is a stream (standard input, a process substitution, a
// FIFO) gave its bytes once: its ways out convert the picture on its way
// in, in the pipe, and make no file name of it; whether --any-bmp reads it
// is for the same bytes fed to --explain --any-bmp.
TEST(Explain, AStreamIsConvertedOnItsWayIn) {
    if (!kPosixSystem) GTEST_SKIP() << kNeedsPosix << ": pipes, a FIFO and a process substitution";
    TempDir dir;
    writeFile(dir.file("four.bmp"), fourBitFile());
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.resize(80, 0);
    writeFile(dir.file("png.bmp"), png);
    BmpFields jpeg;
    jpeg.biCompression = 4;
    writeFile(dir.file("jpeg.bmp"), bmpFile(jpeg, Bytes(8, 0)));
    // sh -c SCRIPT RASTREL DIR: the script runs in DIR, "$0" is the program.
    const auto shell = [&dir](const std::string& program, const std::string& script) {
        return runProgram(program, {program, "-c", "cd \"$1\" && " + script, RASTREL_BINARY, dir.path()});
    };
    const std::string python =
        "python3 -c \"import io, sys; from PIL import Image; "
        "Image.open(io.BytesIO(sys.stdin.buffer.read())).save(sys.stdout.buffer, 'BMP')\"";
    const auto throughStdin = [&python](const std::string& lead) {
        return "  " + lead + ": convert it on its way in, in the pipe that feeds it, with one of\n"
               "    ... | convert - -compress none -type TrueColor BMP3:- | rastrel ... /dev/stdin ...   (ImageMagick)\n"
               "    ... | anytopnm | ppmtobmp -bpp=24 | rastrel ... /dev/stdin ...   (netpbm)\n"
               "    ... | " + python + " | rastrel ... /dev/stdin ...   (Python; needs Pillow)\n";
    };
    const std::string fourReason = "cannot be read: it has 4 bits a pixel; only 1, 8, 24 and 32 are read.\n";
    const std::string mayRead = "  A way out: --any-bmp may read it; rastrel --explain --any-bmp, fed the same input, says.\n";

    const RunResult stdinPipe = shell("/bin/sh", "cat four.bmp | \"$0\" --explain /dev/stdin");
    EXPECT_EQ(stdinPipe.status, 1);
    EXPECT_EQ(stdinPipe.out, "'/dev/stdin' " + fourReason + mayRead + throughStdin("Another way out") +
                                 "Not every file can be read.\n");
    const RunResult fifo = shell("/bin/sh", "mkfifo p && { cat four.bmp > p & } && \"$0\" --explain p; s=$?; wait; exit $s");
    EXPECT_EQ(fifo.status, 1);
    EXPECT_EQ(fifo.out, "'p' " + fourReason + mayRead + throughStdin("Another way out") + "Not every file can be read.\n");
    const RunResult notBmp = shell("/bin/sh", "cat png.bmp | \"$0\" --explain /dev/stdin");
    EXPECT_EQ(notBmp.out, "'/dev/stdin' cannot be read: it is not a BMP file: it looks like a PNG picture.\n" +
                              throughStdin("A way out") + "Not every file can be read.\n");
    // A stream cut short gets no guess about --any-bmp: no reader makes
    // the missing pixels.
    BmpFields cut;
    cut.biWidth = 4;
    cut.biHeight = 4;
    writeFile(dir.file("cut.bmp"), bmpFile(cut, Bytes(20, 0)));
    const RunResult cutPipe = shell("/bin/sh", "cat cut.bmp | \"$0\" --explain /dev/stdin");
    EXPECT_EQ(cutPipe.out, "'/dev/stdin' cannot be read: it is shorter than its pixels: it has 74 bytes, its pixels need "
                           "102; it was cut short.\n"
                           "  A way out: copy it again, whole, from where it came, or make it again.\n"
                           "Not every file can be read.\n");
    // What the line promises: the same bytes, with the option.
    const RunResult withAnyBmp = shell("/bin/sh", "cat four.bmp | \"$0\" --explain --any-bmp /dev/stdin");
    EXPECT_EQ(withAnyBmp.status, 0);
    EXPECT_EQ(withAnyBmp.out, "'/dev/stdin' can be read: 4-bit, 3 x 1 pixels.\nEvery file can be read.\n");
    const RunResult inside = shell("/bin/sh", "cat jpeg.bmp | \"$0\" --explain --any-bmp /dev/stdin");
    EXPECT_EQ(inside.out, "'/dev/stdin' cannot be read: it holds a JPEG picture (compression 4), which is not read.\n"
                          "  A way out: the JPEG file inside it starts at byte 54; take it out with\n"
                          "    ... | tail -c +55 > 'picture.jpg'\n"
                          "Not every file can be read.\n");
    if (!fileExists("/bin/bash")) GTEST_SKIP() << "needs bash for a process substitution";
    const RunResult substituted = shell("/bin/bash", "\"$0\" --explain <(cat four.bmp)");
    EXPECT_EQ(substituted.status, 1);
    std::smatch name;
    ASSERT_TRUE(std::regex_search(substituted.out, name, std::regex("^'(/dev/fd/[0-9]+)' "))) << substituted.out;
    EXPECT_EQ(substituted.out,
              concat("'", name[1].str(), "' ", fourReason, mayRead,
                     "  Another way out: convert it on its way in, in the pipe that feeds it, with one of\n"
                     "    rastrel ... <(... | convert - -compress none -type TrueColor BMP3:-) ...   (ImageMagick)\n"
                     "    rastrel ... <(... | anytopnm | ppmtobmp -bpp=24) ...   (netpbm)\n"
                     "    rastrel ... <(... | ",
                     python, ") ...   (Python; needs Pillow)\nNot every file can be read.\n"));
}

// --explain with --any-bmp, before or after it: every file judged as a run
// with the option reads it, each refusal with its cause and a way out that
// fits it; the same files without the option as before.
TEST(Explain, WithAnyBmpEveryFileIsJudgedAsTheOptionReadsIt) {
    TempDir dir;
    writeFile(dir.file("four.bmp"), fourBitFile());
    BmpFields png;
    png.biCompression = 5;
    png.bfOffBits = 138;
    png.biSize = 124;
    writeFile(dir.file("png.bmp"), bmpFile(png, Bytes(100, 0)));
    BmpFields os2;
    os2.biSize = 64;
    os2.biCompression = 4;
    writeFile(dir.file("rle24.bmp"), bmpFile(os2, Bytes(40, 0)));
    BmpFields fields;
    fields.biBitCount = 16;
    fields.biCompression = 3;
    fields.bfOffBits = 66;
    writeFile(dir.file("gaps.bmp"), bmpFile(fields, lutBytes({0xF0F0, 0x0F00, 0x000F, 0})));
    BmpFields cut;  // bfOffBits 54: its rows follow a table of 16 entries
    cut.biBitCount = 4;
    cut.biWidth = 40;
    cut.biHeight = 2;
    writeFile(dir.file("cut.bmp"), bmpFile(cut, Bytes(64 + 8, 0)));
    const std::vector<std::string> files = {"four.bmp", "png.bmp", "rle24.bmp", "gaps.bmp", "cut.bmp"};
    const std::string expected =
        "'four.bmp' can be read: 4-bit, 3 x 1 pixels.\n"
        "'png.bmp' cannot be read: it holds a PNG picture (compression 5), which is not read.\n"
        "  A way out: the PNG file inside it starts at byte 138; take it out with\n" +
        std::string(kPosixSystem ? "    tail -c +139 'png.bmp' > 'png.png'\n"
                                 : "    python -c \"open(r'png.png', 'wb').write(open(r'png.bmp', 'rb').read()[138:])\"\n") +
        "'rle24.bmp' cannot be read: it is compressed with OS/2's RLE24 (compression 4 in a 64-byte header), which is "
        "not read.\n"
        "  A way out: no common tool reads it; make it again from the picture it came from.\n"
        "'gaps.bmp' cannot be read: its bit-field mask 0x0000F0F0 is not one run of bits.\n" +
        conversionsOf("gaps.bmp", "gaps-plain.bmp", true) +
        "'cut.bmp' cannot be read: it is shorter than its pixels: it has 126 bytes, its pixels need 158; it was cut "
        "short.\n"
        "  A way out: copy it again, whole, from where it came, or make it again.\n"
        "Not every file can be read.\n";
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--explain", "--any-bmp"}, {"--any-bmp", "--explain"}}) {
        std::vector<std::string> words = options;
        words.insert(words.end(), files.begin(), files.end());
        const RunResult r = runRastrel(words, {dir.path()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
    }
    // A calculation with the option, and without it the 4-bit file refused.
    const RunResult calc = runRastrel({"--explain", "--any-bmp", "o.bmp", "=", "four.bmp", "add", "four.bmp"}, {dir.path()});
    EXPECT_EQ(calc.status, 0);
    EXPECT_EQ(calc.out,
              "'four.bmp' can be read: 4-bit, 3 x 1 pixels.\n'four.bmp' can be read: 4-bit, 3 x 1 pixels.\n"
              "'o.bmp' can be written.\nThe result would be made on 1 thread.\nThe calculation would succeed.\n");
    // An RLE source is read in file order, band after band: a result that
    // would be made on threads from a plain source is made on one.
    Bytes stream;
    for (int row = 0; row < 1024; ++row) {
        for (int run = 0; run < 4; ++run) stream.insert(stream.end(), {0xFF, 0x01});
        stream.insert(stream.end(), {0x04, 0x01, 0x00, 0x00});
    }
    stream.insert(stream.end(), {0x00, 0x01});
    writeFile(dir.file("rle.bmp"), anyBmpFile({.width = 1024, .height = 1024, .bits = 8, .compression = 1,
                                               .table = {0x000000, 0xFFFFFF}, .pixels = stream}));
    const RunResult rle = runRastrel({"--explain", "--any-bmp", "o.bmp", "=", "rle.bmp", "add", ":1"}, {dir.path()});
    EXPECT_EQ(rle.status, 0) << rle.out;
    EXPECT_TRUE(contains(rle.out, "The result would be made on 1 thread.\n")) << rle.out;
    const RunResult plain = runRastrel({"--explain", "four.bmp"}, {dir.path()});
    EXPECT_EQ(plain.status, 1);
    EXPECT_TRUE(contains(plain.out, "'four.bmp' cannot be read: it has 4 bits a pixel; only 1, 8, 24 and 32 are read.\n"))
        << plain.out;
    // After --explain a line whose second word is "=" is a calculation: its
    // destination is "--any-bmp", its source read by the plain reader.
    const RunResult named = runRastrel({"--explain", "--any-bmp", "=", "not", "four.bmp"}, {dir.path()});
    EXPECT_EQ(named.status, 1);
    EXPECT_TRUE(contains(named.out, "'four.bmp' cannot be read: it has 4 bits a pixel")) << named.out;
    EXPECT_TRUE(contains(named.out, "'--any-bmp' can be written.\n")) << named.out;
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"cut.bmp", "four.bmp", "gaps.bmp", "png.bmp", "rle.bmp", "rle24.bmp"}));
}

// Mistakes of spacing and order are read past: each is named with the way
// to write it, the line as read is the way out, and its files are judged
// as that line would have them; it fails as written all the same, and
// nothing is written.
TEST(Explain, MistakesOfSpacingAndOrderAreReadPast) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(24, 4, 2, std::vector<std::uint32_t>(8, 0x00102030)));
    writeFile(dir.file("a=b.bmp"), trueColorFile(24, 1, 1, {0}));
    const std::string readA = "'a.bmp' can be read: 24-bit, 4 x 2 pixels.\n";
    const std::string wouldSucceed =
        "'o.bmp' can be written.\nThe calculation would fail as written, and succeed as the way out writes it.\n";
    const std::string glued = "' has the '=' glued to it: '=' is a word of its own, with a blank on each side.\n";
    const std::string quotedPic = kPosixSystem ? "'my pic.bmp'" : "\"my pic.bmp\"";
    // Marks a POSIX shell leaves alone, and cmd or PowerShell do not.
    const std::string markedPic = kPosixSystem ? "a^b,c@d.bmp" : "\"a^b,c@d.bmp\"";
    struct Line {
        std::vector<std::string> words;  // after --explain
        std::string out;
    };
    const std::vector<Line> lines = {
        {{"o.bmp", "=", "a.bmp", "add:16"},
         "'add:16' is an operator glued to its NUMBER: write 'add :16', with a blank before the colon.\n"
         "  A way out: rastrel o.bmp = a.bmp add :16\n" + readA + wouldSucceed},
        {{"o.bmp", "=", "a.bmp", "ADD:0x10"},
         "'ADD:0x10' is an operator glued to its NUMBER: write 'ADD :0x10', with a blank before the colon.\n"
         "  A way out: rastrel o.bmp = a.bmp ADD :0x10\n" + readA + wouldSucceed},
        {{"o.bmp", "=", "a.bmp", "sub:", "16"},
         "'sub:' is an operator glued to its NUMBER: write 'sub :16', with a blank before the colon.\n"
         "  A way out: rastrel o.bmp = a.bmp sub :16\n" + readA + wouldSucceed},
        {{"o.bmp=", "a.bmp", "add", ":16"}, "'o.bmp=" + glued + "  A way out: rastrel o.bmp = a.bmp add :16\n" + readA + wouldSucceed},
        {{"o.bmp", "=a.bmp", "and", "a.bmp"},
         "'=a.bmp" + glued + "  A way out: rastrel o.bmp = a.bmp and a.bmp\n" + readA + readA + wouldSucceed},
        {{"o.bmp=a.bmp", "not"},
         "'o.bmp=a.bmp" + glued + "'not' comes after its source: write 'not a.bmp', the operator first.\n"
         "  A way out: rastrel o.bmp = not a.bmp\n" + readA + wouldSucceed},
        {{"o.bmp", "=", "a.bmp", "not"},
         "'not' comes after its source: write 'not a.bmp', the operator first.\n"
         "  A way out: rastrel o.bmp = not a.bmp\n" + readA + wouldSucceed},
        {{"o.bmp", "=", "a.bmp", "set", "16"},
         "'set' takes a NUMBER, and a NUMBER needs its colon: write 'set :16'.\n"
         "  A way out: rastrel o.bmp = a.bmp set :16\n" + readA + wouldSucceed},
        {{"o.bmp", "=", "a.bmp", "SET", "0x00f0f0f0"},
         "'SET' takes a NUMBER, and a NUMBER needs its colon: write 'SET :0x00f0f0f0'.\n"
         "  A way out: rastrel o.bmp = a.bmp SET :0x00f0f0f0\n" + readA + wouldSucceed},
        // The way out quotes a word the shell would take apart.
        {{"my pic.bmp=", "a.bmp", "not"},
         "'my pic.bmp=" + glued + "'not' comes after its source: write 'not a.bmp', the operator first.\n"
         "  A way out: rastrel " + quotedPic + " = not a.bmp\n" + readA +
             "'my pic.bmp' can be written.\nThe calculation would fail as written, and succeed as the way out writes it.\n"},
        {{"a^b,c@d.bmp=", "a.bmp", "not"},
         "'a^b,c@d.bmp=" + glued + "'not' comes after its source: write 'not a.bmp', the operator first.\n"
         "  A way out: rastrel " + markedPic + " = not a.bmp\n" + readA +
             "'a^b,c@d.bmp' can be written.\nThe calculation would fail as written, and succeed as the way out writes it.\n"},
        // As read, the line may fail for its files too.
        {{"o.bmp", "=", "b.bmp", "div:2"},
         "'div:2' is an operator glued to its NUMBER: write 'div :2', with a blank before the colon.\n"
         "  A way out: rastrel o.bmp = b.bmp div :2\n"},
        // A mistake read past, and a shape that is still none.
        {{"o.bmp=", "a.bmp", "ad", "a.bmp"},
         "'o.bmp=" + glued +
             "'ad' is not an operator of this form (and, or, exor, add, sub, mul, div, cmp with a second picture).\n"
             "  It may be 'and' or 'add'.\nThe calculation would fail.\n"},
        // An '=' inside a name of a list of files is the name's own.
        {{"a=b.bmp"}, "'a=b.bmp' can be read: 24-bit, 1 x 1 pixels.\nEvery file can be read.\n"},
    };
    const auto before = filesIn(dir.path());
    for (const Line& l : lines) {
        std::vector<std::string> words = {"--explain"};
        words.insert(words.end(), l.words.begin(), l.words.end());
        SCOPED_TRACE(concat(l.words[0], " ", l.words.back()));
        const RunResult r = runRastrel(words, {dir.path()});
        EXPECT_EQ(r.status, l.words.size() == 1 ? 0 : 1);
        EXPECT_EQ(r.err, "");
        if (l.words.size() > 2 && l.words[2] == "b.bmp") {
            // The system's words for the missing file are its own.
            EXPECT_EQ(r.out.substr(0, l.out.size()), l.out);
            EXPECT_TRUE(contains(r.out, "'b.bmp' cannot be read: it cannot be opened")) << r.out;
            EXPECT_TRUE(r.out.ends_with("'o.bmp' can be written.\nThe calculation would fail.\n")) << r.out;
        } else {
            EXPECT_EQ(r.out, l.out);
        }
        // The way out, run as printed by a shell, is the calculation that succeeds.
        const std::string lead = "  A way out: rastrel ";
        const std::size_t at = r.out.find(lead);
        if (!kPosixSystem || !contains(r.out, "succeed as the way out writes it")) continue;
        ASSERT_NE(at, std::string::npos);
        const std::string command = r.out.substr(at + lead.size(), r.out.find('\n', at) - at - lead.size());
        const RunResult run = runProgram("/bin/sh", {"sh", "-c", "cd \"$1\" && \"$0\" " + command, RASTREL_BINARY, dir.path()});
        EXPECT_EQ(run.status, 0) << command << "\n" << run.err;
        for (const std::string name : {"o.bmp", "my pic.bmp", "a^b,c@d.bmp"}) std::filesystem::remove(dir.file(name));
    }
    // The way out keeps the option the explanation was asked with.
    const RunResult any = runRastrel({"--explain", "--any-bmp", "o.bmp", "=", "a.bmp", "mul:2"}, {dir.path()});
    EXPECT_TRUE(contains(any.out, "  A way out: rastrel --any-bmp o.bmp = a.bmp mul :2\n")) << any.out;
    EXPECT_EQ(filesIn(dir.path()), before);
    // The run itself still takes none of these lines: the usage text.
    EXPECT_EQ(runRastrel({"o.bmp", "=", "a.bmp", "add:16"}, {dir.path()}).err, kUsageText);
    EXPECT_EQ(runRastrel({"o.bmp=", "a.bmp", "add", ":16"}, {dir.path()}).err, kUsageText);
}

// A word in the operator's place that is none is said with the operators
// of the form it may be a slip of: a letter more, less, changed or two
// swapped, a longer word that starts with one, or the character the echo
// shows for it; a word close to none gets no guess.
TEST(Explain, AMisspeltOperatorIsSaidWithWhatItMayBe) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(24, 1, 1, {0}));
    const std::string image = "' is not an operator of this form (and, or, exor, add, sub, mul, div, cmp with a second picture).\n";
    const std::string number =
        "' is not an operator of this form (and, or, exor, add, sub, mul, div, cmp, set with a NUMBER).\n";
    const std::string fails = "The calculation would fail.\n";
    struct Line {
        std::string ope;
        std::string operand;
        std::string out;
    };
    const std::vector<Line> lines = {
        {"ad", "a.bmp", "'ad" + image + "  It may be 'and' or 'add'.\n" + fails},
        {"xor", "a.bmp", "'xor" + image + "  It may be 'or' or 'exor'.\n" + fails},
        {"dvi", "a.bmp", "'dvi" + image + "  It may be 'div'.\n" + fails},
        {"Multiply", ":2", "'Multiply" + number + "  It may be 'mul'.\n" + fails},
        {"subtract", ":2", "'subtract" + number + "  It may be 'sub'.\n" + fails},
        {"sett", ":2", "'sett" + number + "  It may be 'set'.\n" + fails},
        {"+", "a.bmp", "'+" + image + "  It may be 'add'.\n" + fails},
        {"plus", "a.bmp", "'plus" + image + fails},
        {"sett", "a.bmp", "'sett" + image + fails},
        {"set", "a.bmp", "'set' takes a NUMBER, not a second picture: write 'set :NUMBER', as in ':0x00f0f0f0'.\n" + fails},
        // not takes neither a NUMBER nor a second picture.
        {"not", ":16", "'not" + number + fails},
        {"not", "16", "'not" + image + fails},
        {"not", "a.bmp", "'not" + image + fails},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.ope + " " + l.operand);
        const RunResult r = runRastrel({"--explain", "o.bmp", "=", "a.bmp", l.ope, l.operand}, {dir.path()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, l.out);
    }
}
