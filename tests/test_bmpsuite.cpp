// Every file of the public BMP test suite through the built program: each
// one gives exactly the outcome its header calls for (an image of the right
// size and pixels, a refusal with its message, or a silent refusal), with no
// crash and, in the sanitizer build, no report; and through the program's
// open of a source, the kind of each refusal, which tells apart what the
// silent ones do not say. Files that show one picture must decode to the
// same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bitmap/bmp_source.h"
#include "support/run_program.h"

namespace {

using enum StatusKind;

enum Outcome { kImage, kRefused, kSilent };

struct SuiteFile {
    const char* name;     // folder/file under the suite
    Outcome outcome;
    StatusKind kind;      // openBmpSource's: kOk for an image
    const char* message;  // the whole error stream of a refusal
    int width = 0;        // of an image
    int height = 0;
};

// Worked out from each file's header. The header kinds up to
// kHeaderBadOffset24 are refused without a word; the note says which field
// decides.
const SuiteFile kSuite[] = {
    {"g/pal1.bmp", kImage, kOk, "", 127, 64},  // 1 bit, biHeight 64, bfOffBits 62
    {"g/pal1bg.bmp", kImage, kOk, "", 127, 64},  // 1 bit, biHeight 64, bfOffBits 62
    {"g/pal1wb.bmp", kImage, kOk, "", 127, 64},  // 1 bit, biHeight 64, bfOffBits 62
    {"g/pal4.bmp", kRefused, kBadBitCount, "Unsupported bit count. 4\n"},  // no decoder for 4 bits
    {"g/pal4gs.bmp", kRefused, kBadBitCount, "Unsupported bit count. 4\n"},  // no decoder for 4 bits
    {"g/pal4rle.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 2 (RLE4)
    {"g/pal8-0.bmp", kImage, kOk, "", 127, 64},  // 8 bits, biHeight 64, bfOffBits 1078
    {"g/pal8.bmp", kImage, kOk, "", 127, 64},  // 8 bits, biHeight 64, bfOffBits 1062
    {"g/pal8gs.bmp", kImage, kOk, "", 127, 64},  // 8 bits, biHeight 64, bfOffBits 1062
    {"g/pal8nonsquare.bmp", kImage, kOk, "", 127, 32},  // 8 bits, biHeight 32, bfOffBits 1062
    {"g/pal8os2.bmp", kSilent, kHeaderBadPlanes, ""},  // biPlanes 0, 12-byte OS/2 header
    {"g/pal8rle.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 1 (RLE8)
    {"g/pal8topdown.bmp", kImage, kOk, "", 127, 64},  // 8 bits, biHeight -64, bfOffBits 1062
    {"g/pal8v4.bmp", kRefused, kHeaderBadInfoSize, "Unexpected header size. 108\n"},  // 8 bits, biSize 108
    {"g/pal8v5.bmp", kRefused, kHeaderBadInfoSize, "Unexpected header size. 124\n"},  // 8 bits, biSize 124
    {"g/pal8w124.bmp", kImage, kOk, "", 124, 61},  // 8 bits, biHeight 61, bfOffBits 1062
    {"g/pal8w125.bmp", kImage, kOk, "", 125, 62},  // 8 bits, biHeight 62, bfOffBits 1062
    {"g/pal8w126.bmp", kImage, kOk, "", 126, 63},  // 8 bits, biHeight 63, bfOffBits 1062
    {"g/rgb16-565.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"g/rgb16-565pal.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"g/rgb16.bmp", kRefused, kBadBitCount, "Unsupported bit count. 16\n"},  // no decoder for 16 bits
    {"g/rgb16bfdef.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"g/rgb24.bmp", kImage, kOk, "", 127, 64},  // 24 bits, biHeight 64, bfOffBits 54
    {"g/rgb24pal.bmp", kSilent, kHeaderBadOffset24, ""},  // 24 bits, bfOffBits 1078
    {"g/rgb32.bmp", kImage, kOk, "", 127, 64},  // 32 bits, biHeight 64, bfOffBits 54
    {"g/rgb32bf.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"g/rgb32bfdef.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/pal1huffmsb.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/pal1p1.bmp", kRefused, kHeaderBadLut1, "Unexpected, requirement is 2, lut size. 58, 1\n"},  // 1 bit, bfOffBits 58
    {"q/pal2.bmp", kRefused, kBadBitCount, "Unsupported bit count. 2\n"},  // no decoder for 2 bits
    {"q/pal2color.bmp", kRefused, kBadBitCount, "Unsupported bit count. 2\n"},  // no decoder for 2 bits
    {"q/pal4rlecut.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 2 (RLE4)
    {"q/pal4rletrns.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 2 (RLE4)
    {"q/pal8offs.bmp", kImage, kOk, "", 127, 64},  // 8 bits, biHeight 64, bfOffBits 1162
    {"q/pal8os2-hs.bmp", kSilent, kHeaderReservedNotZero, ""},  // bfReserved1 0x15, bfReserved2 0x10
    {"q/pal8os2-sz.bmp", kSilent, kHeaderBadPlanes, ""},  // biPlanes 0, 12-byte OS/2 header
    {"q/pal8os2sp.bmp", kSilent, kHeaderBadPlanes, ""},  // biPlanes 0, 12-byte OS/2 header
    {"q/pal8os2v2-16.bmp", kSilent, kHeaderSizeImageBeyondFile, ""},  // bfOffBits + biSizeImage = 3343390 > file size 9246
    {"q/pal8os2v2-40sz.bmp", kImage, kOk, "", 127, 64},  // 8 bits, biHeight 64, bfOffBits 1062
    {"q/pal8os2v2-sz.bmp", kRefused, kHeaderBadInfoSize, "Unexpected header size. 64\n"},  // 8 bits, biSize 64
    {"q/pal8os2v2.bmp", kRefused, kHeaderBadInfoSize, "Unexpected header size. 64\n"},  // 8 bits, biSize 64
    {"q/pal8oversizepal.bmp", kImage, kOk, "", 127, 64},  // 8 bits, biHeight 64, bfOffBits 1254
    {"q/pal8rlecut.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 1 (RLE8)
    {"q/pal8rletrns.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 1 (RLE8)
    {"q/rgb16-231.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/rgb16-3103.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/rgb16faketrns.bmp", kRefused, kBadBitCount, "Unsupported bit count. 16\n"},  // no decoder for 16 bits
    {"q/rgb24jpeg.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 4 (JPEG)
    {"q/rgb24largepal.bmp", kSilent, kHeaderBadOffset24, ""},  // 24 bits, bfOffBits 1254
    {"q/rgb24lprof.bmp", kSilent, kHeaderBadOffset24, ""},  // 24 bits, bfOffBits 138
    {"q/rgb24png.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 5 (PNG)
    {"q/rgb24rle24.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 4 (RLE24 of the OS/2 layout)
    {"q/rgb32-111110.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/rgb32-7187.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/rgb32-xbgr.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/rgb32fakealpha.bmp", kImage, kOk, "", 127, 64},  // 32 bits, biHeight 64, bfOffBits 54
    {"q/rgb32h52.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/rgba16-1924.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/rgba16-4444.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/rgba16-5551.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/rgba32-1.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/rgba32-1010102.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/rgba32-2.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/rgba32-61754.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/rgba32-81284.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/rgba32abf.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 6 (ALPHABITFIELDS)
    {"q/rgba32h56.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"q/rgba64.bmp", kRefused, kBadBitCount, "Unsupported bit count. 64\n"},  // no decoder for 64 bits
    {"b/badbitcount.bmp", kSilent, kHeaderSizeImageBelowPicture, ""},  // biSizeImage 1024 < picture bytes
    {"b/badbitssize.bmp", kSilent, kHeaderSizeImageBeyondFile, ""},  // bfOffBits + biSizeImage = 2129588012 > file size 1086
    {"b/baddens1.bmp", kImage, kOk, "", 127, 64},  // 1 bit, biHeight 64, bfOffBits 62
    {"b/baddens2.bmp", kImage, kOk, "", 127, 64},  // 1 bit, biHeight 64, bfOffBits 62
    {"b/badfilesize.bmp", kImage, kOk, "", 127, 64},  // 1 bit, biHeight 64, bfOffBits 62
    {"b/badheadersize.bmp", kRefused, kHeaderBadLut1, "Unexpected, requirement is 2, lut size. 88, 8\n"},  // 1 bit, bfOffBits 88
    {"b/badpalettesize.bmp", kImage, kOk, "", 127, 64},  // 8 bits, biHeight 64, bfOffBits 1062
    {"b/badplanes.bmp", kSilent, kHeaderBadPlanes, ""},  // biPlanes 30000
    {"b/badrle.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 1 (RLE8)
    {"b/badrle4.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 2 (RLE4)
    {"b/badrle4bis.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 2 (RLE4)
    {"b/badrle4ter.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 2 (RLE4)
    {"b/badrlebis.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 1 (RLE8)
    {"b/badrleter.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 1 (RLE8)
    {"b/badwidth.bmp", kRefused, kNoPictureSize, "Couldn't allocate memory. destination\n"},  // biWidth -127
    {"b/pal8badindex.bmp", kImage, kOk, "", 127, 64},  // 8 bits, biHeight 64, bfOffBits 458
    {"b/reallybig.bmp", kSilent, kHeaderSizeImageBeyondFile, ""},  // bfOffBits + biSizeImage = 2129588004 > file size 24630
    {"b/rgb16-880.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 3 (BITFIELDS)
    {"b/rletopdown.bmp", kSilent, kHeaderCompressed, ""},  // biCompression 1 (RLE8)
    {"b/shortfile.bmp", kSilent, kHeaderSizeImageBeyondFile, ""},  // bfOffBits + biSizeImage = 1086 > file size 273
};

const std::string kSuiteDir = BMPSUITE_DIR;

// The program runs in the suite's directory and names each file by its
// short relative path, so that no name comes near the length limit.
RunResult runInSuite(const std::vector<std::string>& words) { return runRastrel(words, {kSuiteDir}); }

// A decoded picture as the program shows it: colour words, bottom row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

// The width, height and pixels of a 32-bit file as rastrel writes it.
Picture pictureOfBmp32(const Bytes& file) {
    Picture p;
    if (file.size() < 54) return p;
    p.width = int(getU32(file, 18));
    p.height = int(getU32(file, 22));
    p.pixels = pixelsOfBmp32(file);
    return p;
}

// The picture a suite file decodes to, read back through `not`, which
// complements blue, green and red (the fourth byte does not survive it).
Picture decodeThroughNot(const std::string& name) {
    TempDir dir;
    const RunResult r = runInSuite({dir.file("out.bmp"), "=", "not", name});
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    Picture p = pictureOfBmp32(readFile(dir.file("out.bmp")));
    for (std::uint32_t& px : p.pixels) px = ~px & 0x00FFFFFFu;
    return p;
}

// The top-left width x height corner of a picture.
Picture topLeft(const Picture& p, int width, int height) {
    Picture c;
    c.width = width;
    c.height = height;
    for (int y = p.height - height; y < p.height; ++y) {
        for (int x = 0; x < width; ++x) c.pixels.push_back(p.at(x, y));
    }
    return c;
}

bool samePicture(const Picture& a, const Picture& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

class BmpSuite : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::is_directory(kSuiteDir)) {
            std::printf("bmpsuite skipped: no directory %s\n", kSuiteDir.c_str());
            GTEST_SKIP() << "the BMP suite is not at " << kSuiteDir;
        }
    }
};

TEST_F(BmpSuite, TableNamesEveryFileOfTheSuite) {
    std::set<std::string> onDisk;
    for (const char* folder : {"g", "q", "b"}) {
        for (const auto& e : std::filesystem::directory_iterator(kSuiteDir + "/" + folder)) {
            if (e.path().extension() == ".bmp") onDisk.insert(std::string(folder) + "/" + e.path().filename().string());
        }
    }
    std::set<std::string> inTable;
    for (const SuiteFile& f : kSuite) inTable.insert(f.name);
    EXPECT_EQ(onDisk, inTable);
}

// What a run showed, in one line: the outcome and anything out of place.
std::string describeRun(const RunResult& r, const std::string& expectedEcho, const Bytes& written) {
    std::string d;
    if (r.status == 0) {
        const Picture p = pictureOfBmp32(written);
        d = "image " + std::to_string(p.width) + "x" + std::to_string(p.height);
        if (written.size() != 54 + 4 * p.pixels.size() || p.pixels.size() != std::size_t(p.width) * std::size_t(p.height))
            d += ", file of " + std::to_string(written.size()) + " bytes";
        if (r.out != expectedEcho) d += ", stdout \"" + r.out + "\"";
        if (!r.err.empty()) d += ", stderr \"" + r.err + "\"";
    } else {
        d = "status " + std::to_string(r.status) + ", stderr \"" + r.err + "\"";
        if (!r.out.empty()) d += ", stdout \"" + r.out + "\"";
        if (!written.empty()) d += ", a file was written";
    }
    return d;
}

std::string describeExpected(const SuiteFile& f) {
    if (f.outcome == kImage) return "image " + std::to_string(f.width) + "x" + std::to_string(f.height);
    return "status 1, stderr \"" + std::string(f.message) + "\"";
}

TEST_F(BmpSuite, EveryFileHasTheOutcomeItsHeaderCallsFor) {
    struct Tally {
        int accepted = 0, refusedWithMessage = 0, refusedSilently = 0;
    };
    std::map<std::string, Tally> tally;
    for (const SuiteFile& f : kSuite) {
        if (!fileExists(kSuiteDir + "/" + f.name)) continue;  // reported by TableNamesEveryFileOfTheSuite
        TempDir dir;
        const std::string out = dir.file("out.bmp");
        const RunResult r = runInSuite({out, "=", "not", f.name});
        const std::string echo = "\n'" + out + "' = ~ '" + f.name + "'\n\n";
        EXPECT_EQ(describeRun(r, echo, readFile(out)), describeExpected(f)) << f.name;

        Tally& t = tally[std::string(f.name).substr(0, 1)];
        if (r.status == 0) {
            ++t.accepted;
        } else if (!r.err.empty()) {
            ++t.refusedWithMessage;
        } else {
            ++t.refusedSilently;
        }

        if (f.outcome == kImage && r.status == 0) {
            // The image form loads the file a second time; with itself, cmp is white everywhere.
            const RunResult c = runInSuite({dir.file("cmp.bmp"), "=", f.name, "cmp", f.name});
            EXPECT_EQ(c.status, 0) << f.name << ": " << c.err;
            const std::vector<std::uint32_t> white(std::size_t(f.width) * std::size_t(f.height), 0x00FFFFFFu);
            EXPECT_EQ(readFile(dir.file("cmp.bmp")), expectedBmp32(f.width, f.height, white)) << f.name;
        }
    }
    for (const char* folder : {"g", "q", "b"}) {
        const Tally& t = tally[folder];
        std::printf("bmpsuite %s: %d accepted, %d refused with a message, %d refused silently\n", folder, t.accepted,
                    t.refusedWithMessage, t.refusedSilently);
    }
}

// Each file opened as a run opens a source: the refusal is of the kind its
// header calls for, an image is accepted at its size.
TEST_F(BmpSuite, EveryFileIsOpenedWithTheKindItsHeaderCallsFor) {
    for (const SuiteFile& f : kSuite) {
        const std::string path = kSuiteDir + "/" + f.name;
        if (!fileExists(path)) continue;  // reported by TableNamesEveryFileOfTheSuite
        SCOPED_TRACE(f.name);
        SourceFile source;
        const Status opened = openBmpSource(path.c_str(), source);
        EXPECT_EQ(opened.kind, f.kind);
        EXPECT_EQ(f.outcome == kImage, f.kind == kOk);
        if (opened.ok()) {
            EXPECT_EQ(source.layout.width, f.width);
            EXPECT_EQ(source.layout.height, f.height);
        }
    }
}

// With --any-bmp every file of the suite is read but those below, each
// refused with one line that names the cause; none is refused silently.
TEST_F(BmpSuite, WithAnyBmpEveryFileIsReadOrRefusedWithItsCause) {
    const std::map<std::string, std::string> refused = {
        {"q/pal1huffmsb.bmp", "is compressed with OS/2's Huffman coding, which is not read.\n"},
        {"q/rgb24jpeg.bmp", "holds a JPEG picture, which is not read.\n"},
        {"q/rgb24png.bmp", "holds a PNG picture, which is not read.\n"},
        {"q/rgb24rle24.bmp", "is compressed with OS/2's RLE24, which is not read.\n"},
        {"q/rgba64.bmp", "has 64 bits a pixel, which is not read.\n"},
        {"b/badbitcount.bmp", "has 30000 bits a pixel, which is not read.\n"},
        {"b/badheadersize.bmp", "has an information header of 66 bytes, which no BMP writer uses.\n"},
        {"b/badwidth.bmp", "has no pixels: its header gives it -127 x 64.\n"},
        {"b/reallybig.bmp", "is shorter than its pixels: it has 24630 bytes, its pixels need 18000000000054.\n"},
        {"b/shortfile.bmp", "is shorter than its pixels: it has 273 bytes, its pixels need 1086.\n"},
    };
    int read = 0;
    for (const SuiteFile& f : kSuite) {
        if (!fileExists(kSuiteDir + "/" + f.name)) continue;
        SCOPED_TRACE(f.name);
        TempDir dir;
        const std::string out = dir.file("out.bmp");
        const RunResult r = runInSuite({"--any-bmp", out, "=", "not", f.name});
        const auto refusal = refused.find(f.name);
        if (refusal == refused.end()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, concat("\n'", out, "' = ~ '", f.name, "'\n\n"));
            EXPECT_EQ(r.err, "");
            const Picture p = pictureOfBmp32(readFile(out));
            EXPECT_GT(p.width, 0);
            EXPECT_EQ(p.pixels.size(), std::size_t(p.width) * std::size_t(p.height));
            ++read;
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, concat("'", f.name, "' ", refusal->second));
            EXPECT_FALSE(fileExists(out));
        }
    }
    std::printf("bmpsuite with --any-bmp: %d read, %zu refused with their cause\n", read, refused.size());
}

// Pixel values below were read from the files with a hex dump.
TEST_F(BmpSuite, TrueColourFilesShowTheirOwnBytes) {
    const Picture rgb24 = decodeThroughNot("g/rgb24.bmp");
    ASSERT_EQ(rgb24.pixels.size(), 127u * 64u);
    EXPECT_EQ(rgb24.at(0, 0), 0x000000u);    // offset 54: 00 00 00
    EXPECT_EQ(rgb24.at(1, 0), 0x000808u);    // offset 57: 08 08 00 (blue, green, red)
    EXPECT_EQ(rgb24.at(2, 0), 0x001010u);    // offset 60: 10 10 00
    EXPECT_EQ(rgb24.at(0, 63), 0xFF0000u);   // last file row, stride 384: 00 00 ff
    EXPECT_EQ(rgb24.at(1, 63), 0xFF0808u);   // 08 08 ff
    EXPECT_EQ(rgb24.at(126, 63), 0x9F9FBDu); // bd 9f 9f, the last pixel of the file

    // One picture at 24 and at 32 bits (with and without fourth bytes).
    EXPECT_TRUE(samePicture(rgb24, decodeThroughNot("g/rgb32.bmp")));
    EXPECT_TRUE(samePicture(rgb24, decodeThroughNot("q/rgb32fakealpha.bmp")));
}

TEST_F(BmpSuite, FourthBytesOfA32BitFileComeThrough) {
    // rgb32fakealpha has rgb32's colours; its fourth bytes rise row by row
    // from 0 in the bottom row. cmp compares all 32 bits, so only the bottom
    // row matches rgb32, whose fourth bytes are all 0.
    TempDir dir;
    const RunResult r = runInSuite({dir.file("out.bmp"), "=", "q/rgb32fakealpha.bmp", "cmp", "g/rgb32.bmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::uint32_t> expected(127 * 64, 0);
    std::fill(expected.begin(), expected.begin() + 127, 0x00FFFFFFu);
    EXPECT_EQ(readFile(dir.file("out.bmp")), expectedBmp32(127, 64, expected));
}

TEST_F(BmpSuite, OnePictureAtEightBitsDecodesAlike) {
    // One 252-colour picture, bottom-up and top-down, with 252, 256, 277 and
    // 300 table entries, with the table followed by a gap, with biClrUsed wrong.
    const Picture pal8 = decodeThroughNot("g/pal8.bmp");
    ASSERT_EQ(pal8.pixels.size(), 127u * 64u);
    for (const char* name : {"g/pal8-0.bmp", "g/pal8topdown.bmp", "q/pal8offs.bmp", "q/pal8os2v2-40sz.bmp",
                             "q/pal8oversizepal.bmp", "b/badpalettesize.bmp"}) {
        EXPECT_TRUE(samePicture(pal8, decodeThroughNot(name))) << name;
    }

    // The palette picture is the true-colour one quantised: every channel
    // stays near, which a swapped channel or a shifted table would not.
    const Picture rgb24 = decodeThroughNot("g/rgb24.bmp");
    ASSERT_EQ(rgb24.pixels.size(), pal8.pixels.size());
    int worst = 0;
    for (std::size_t i = 0; i < pal8.pixels.size(); ++i) {
        for (int shift : {0, 8, 16}) {
            const int a = int(pal8.pixels[i] >> shift & 0xFF);
            const int b = int(rgb24.pixels[i] >> shift & 0xFF);
            worst = std::max(worst, std::abs(a - b));
        }
    }
    EXPECT_LE(worst, 64);

    // Widths 126, 125 and 124 (strides 128, 128, 124): each is the top-left corner of the one before.
    const Picture w126 = decodeThroughNot("g/pal8w126.bmp");
    const Picture w125 = decodeThroughNot("g/pal8w125.bmp");
    const Picture w124 = decodeThroughNot("g/pal8w124.bmp");
    ASSERT_EQ(w126.pixels.size(), 126u * 63u);
    ASSERT_EQ(w125.pixels.size(), 125u * 62u);
    EXPECT_TRUE(samePicture(topLeft(w126, 125, 62), w125));
    EXPECT_TRUE(samePicture(topLeft(w125, 124, 61), w124));

    const Picture grey = decodeThroughNot("g/pal8gs.bmp");
    ASSERT_EQ(grey.pixels.size(), 127u * 64u);
    for (std::uint32_t p : grey.pixels) {
        ASSERT_TRUE((p & 0xFF) == (p >> 8 & 0xFF) && (p & 0xFF) == (p >> 16 & 0xFF)) << std::hex << p;
    }
}

TEST_F(BmpSuite, IndexesPastTheTableAreBlack) {
    // pal8badindex is pal8's picture with a table of only 101 entries; its
    // 4793 pixels whose index byte is 101 or more become 0.
    const Picture pal8 = decodeThroughNot("g/pal8.bmp");
    const Picture bad = decodeThroughNot("b/pal8badindex.bmp");
    ASSERT_EQ(bad.pixels.size(), pal8.pixels.size());
    int blackened = 0;
    for (std::size_t i = 0; i < bad.pixels.size(); ++i) {
        if (bad.pixels[i] == pal8.pixels[i]) continue;
        EXPECT_EQ(bad.pixels[i], 0u) << "pixel " << i;
        ++blackened;
    }
    EXPECT_EQ(blackened, 4793);
}

TEST_F(BmpSuite, OnePictureAtOneBitDecodesAlike) {
    const Picture pal1 = decodeThroughNot("g/pal1.bmp");
    ASSERT_EQ(pal1.pixels.size(), 127u * 64u);
    // First row bytes 00 00 01 57; entry 0 black, entry 1 white.
    EXPECT_EQ(pal1.at(22, 0), 0x000000u);
    EXPECT_EQ(pal1.at(23, 0), 0xFFFFFFu);
    EXPECT_EQ(pal1.at(24, 0), 0x000000u);
    EXPECT_EQ(pal1.at(25, 0), 0xFFFFFFu);
    EXPECT_EQ(pal1.at(31, 0), 0xFFFFFFu);

    // pal1wb swaps both the table and every bit; the others differ only in
    // fields that are not examined.
    for (const char* name : {"g/pal1wb.bmp", "b/baddens1.bmp", "b/baddens2.bmp", "b/badfilesize.bmp"}) {
        EXPECT_TRUE(samePicture(pal1, decodeThroughNot(name))) << name;
    }

    // pal1bg: the same bits with the table blue (ff 40 40) and green (40 ff 40).
    Picture expected = pal1;
    for (std::uint32_t& p : expected.pixels) p = p == 0 ? 0x4040FFu : 0x40FF40u;
    EXPECT_TRUE(samePicture(expected, decodeThroughNot("g/pal1bg.bmp")));
}

}  // namespace
