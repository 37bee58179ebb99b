// The fuzz targets' checks over the seed files, the BMP suite and every
// input the fuzzers once broke on, in the ordinary and the sanitizer build
// (where a read outside a source or a leak fails the test). A breach of
// what callers rely on aborts, as it does under the fuzzer; each input the
// fuzzers once broke on must also come to its recorded outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/any_one.h"
#include "fuzz/calc_one.h"
#include "fuzz/load_one.h"
#include "support/read_picture.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.is_regular_file() && e.path().filename() != "README") files.push_back(e.path().string());
    }
    return files;
}

std::vector<std::string> sourceFiles() {
    std::vector<std::string> files = filesIn(RASTREL_SOURCE_DIR "/fuzz/seeds");
    for (const char* folder : {"/g", "/q", "/b"}) {
        for (const std::string& f : filesIn(BMPSUITE_DIR + std::string(folder))) files.push_back(f);
    }
    return files;
}

// The 12-byte head of a calculation input (see calc_one.h).
Bytes calcInput(std::uint8_t ope, std::uint8_t form, std::uint32_t number, std::uint32_t firstLength,
                std::uint8_t band, std::uint8_t threads, const Bytes& files) {
    Bytes in(fuzz::calc::kPrefix, 0);
    in[0] = ope;
    in[1] = form;
    putU32(in, 2, number);
    putU32(in, 6, firstLength);
    in[10] = band;
    in[11] = threads;
    in.insert(in.end(), files.begin(), files.end());
    return in;
}

// The files of one regressions folder; the folder must hold some.
std::vector<std::string> regressions(const char* target) {
    const std::string dir = std::string(RASTREL_SOURCE_DIR "/fuzz/regressions/") + target;
    EXPECT_TRUE(fs::is_directory(dir)) << dir << " is missing";
    const std::vector<std::string> files = filesIn(dir);
    EXPECT_FALSE(files.empty()) << dir << " holds no input";
    return files;
}

// The pixels of a result file behind its 54-byte header.
std::vector<Pixel> pixelsOf(const fuzz::calc::CalcOutcome& out) {
    std::vector<Pixel> pixels;
    for (std::size_t i = 54; i + 4 <= out.file.size(); i += 4) pixels.push_back(getU32(out.file, i));
    return pixels;
}

std::string fileName(const std::string& path) { return fs::path(path).filename().string(); }

// Every seed of fuzz/seeds is a picture the program reads but those of 4
// bits, a depth it refuses; of the suite's files, some are refused.
bool isOwnSeed(const std::string& path) {
    return fs::path(path).parent_path() == fs::path(RASTREL_SOURCE_DIR "/fuzz/seeds");
}
bool seedLoads(const std::string& path) { return fileName(path).rfind("pal4_", 0) != 0; }

TEST(FuzzReplay, SeedsAndSuiteThroughTheLoadChecks) {
    const std::vector<std::string> files = sourceFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const Bytes bytes = readFile(f);
        const fuzz::LoadOutcome out = fuzz::loadOne(bytes.data(), bytes.size());
        if (isOwnSeed(f)) {
            EXPECT_EQ(out.loaded, seedLoads(f));
        }
    }
}

// Every operator of the table, a code without one, and every form, with
// bands of 1 to 64 pixels varying from case to case, every fourth case on
// 2, 3 or 4 threads, each from memory and from files. A result is made
// exactly where the source loads.
TEST(FuzzReplay, EveryOperatorAndFormOverTheSeedsAndSuite) {
    const auto codes = std::uint8_t(opeTable().size() + 1);
    unsigned n = 0;
    for (const std::string& f : sourceFiles()) {
        SCOPED_TRACE(f);
        const Bytes bytes = readFile(f);
        const bool loads = fuzz::loadOne(bytes.data(), bytes.size()).loaded;
        if (isOwnSeed(f)) {
            EXPECT_EQ(loads, seedLoads(f));
        }
        Bytes twice = bytes;
        twice.insert(twice.end(), bytes.begin(), bytes.end());
        for (std::uint8_t ope = 0; ope < codes; ++ope) {
            for (std::uint8_t form = 0; form < 3; ++form) {
                SCOPED_TRACE(testing::Message() << "operator byte " << int(ope) << ", form " << int(form));
                const auto band = std::uint8_t(n * 7);
                const auto threads = std::uint8_t(n % 4 == 0 ? 1 + n / 4 % 3 : 0);
                ++n;
                const Bytes in =
                    form == 1 ? calcInput(ope, form, 0x00808080, std::uint32_t(bytes.size()), band, threads, twice)
                              : calcInput(ope, form, 0x00808080, 0, band, threads, bytes);
                const fuzz::calc::CalcOutcome out = fuzz::calcOne(in.data(), in.size(), fuzz::calc::Paths::kEvery);
                EXPECT_EQ(out.computed, loads);
            }
        }
    }
}

// What each input of fuzz/regressions/load comes to, worked out from its
// bytes (see fuzz/regressions/README): the kind and message of a refusal,
// or the picture, bottom row first.
struct LoadRecord {
    const char* file;
    StatusKind kind;
    const char* message;  // formatStatus; "" for none
    std::int32_t width;   // 0: refused
    std::int32_t height;
    std::vector<Pixel> pixels;
};

const std::vector<LoadRecord>& loadRecords() {
    static const std::vector<LoadRecord> records = {
        // bfOffBits 50 puts the pixels inside the header: refused whatever
        // the size, which counts the rows from offset 54 at the least (54, a
        // row of 4 bytes, the last row's 2) against the file's 62.
        {"pal8_offbits50_in_header.bmp", StatusKind::kHeaderOffsetInHeader, "Unexpected file size. 62, 60\n", 0, 0,
         {}},
        // Rows 00 ff 80 (padded) and 01 fe 07 (the file's end), bottom up:
        // entries 0, 255, 128, 1, 254 and 7 of the 300 in the file.
        {"pal8_300_entries_last_row_unpadded.bmp", StatusKind::kOk, "", 3, 2,
         {0x00000000, 0x000201FB, 0x00818280, 0x00010305, 0x0000FEF6, 0x00071523}},
        // Entries black and white; rows a5 80, 5a 00, ff 80 from the top.
        {"pal1_9x3_topdown_last_row_unpadded.bmp", StatusKind::kOk, "", 9, 3,
         {0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF,
          0, 0x00FFFFFF, 0, 0x00FFFFFF, 0x00FFFFFF, 0, 0x00FFFFFF, 0, 0,
          0x00FFFFFF, 0, 0x00FFFFFF, 0, 0, 0x00FFFFFF, 0, 0x00FFFFFF, 0x00FFFFFF}},
    };
    return records;
}

// Likewise for fuzz/regressions/calc: the result, bottom row first, from
// the sources' pixels and what the operator means.
struct CalcRecord {
    const char* file;
    std::int32_t width;
    std::int32_t height;
    std::vector<Pixel> pixels;
};

const std::vector<CalcRecord>& calcRecords() {
    static const std::vector<CalcRecord> records = {
        // Every channel divided by 0 is 255.
        {"div_number_0_pal8_5x3.bin", 5, 3, std::vector<Pixel>(15, 0x00FFFFFF)},
        // 0x80000000 added to any channel is 255.
        {"add_number_0x80000000_rgb24_5x2_topdown.bin", 5, 2, std::vector<Pixel>(10, 0x00FFFFFF)},
        // Entries 0 and 0x00FF0080, times 0xFFFFFFFF: 0 stays 0, 0x80 and
        // 0xFF become 255.
        {"mul_number_0xffffffff_pal1_9x2.bin", 9, 2,
         {0x00FF00FF, 0, 0x00FF00FF, 0, 0, 0x00FF00FF, 0, 0x00FF00FF, 0x00FF00FF,
          0, 0, 0x00FF00FF, 0x00FF00FF, 0x00FF00FF, 0x00FF00FF, 0, 0, 0}},
        // Channel by channel, a zero divisor giving 255 (the 32-bit source's
        // fourth bytes ignored).
        {"div_image_zero_divisors_rgb32_by_rgb24_3x3.bin", 3, 3,
         {0x00FFFFFF, 0x00FFFF00, 0x00FF00FF, 0x00557FFF, 0, 0x00FFFF7E, 0x0000FFFF, 0x00FF01FF, 0x00010101}},
    };
    return records;
}

template <typename Record>
const Record* recordOf(const std::vector<Record>& records, const std::string& path) {
    for (const Record& r : records) {
        if (fileName(path) == r.file) return &r;
    }
    return nullptr;
}

TEST(FuzzReplay, InputsTheLoadFuzzerOnceBrokeOn) {
    const std::vector<std::string> files = regressions("load");
    EXPECT_EQ(files.size(), loadRecords().size()) << "an input without its record, or a record without its input";
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const LoadRecord* record = recordOf(loadRecords(), f);
        ASSERT_NE(record, nullptr) << "no recorded outcome for " << fileName(f);
        const Bytes bytes = readFile(f);
        const fuzz::LoadOutcome out = fuzz::loadOne(bytes.data(), bytes.size());
        EXPECT_EQ(out.status.kind, record->kind);
        EXPECT_EQ(statusText(out.status), record->message);
        EXPECT_EQ(out.loaded, record->width != 0);
        EXPECT_EQ(out.width, record->width);
        EXPECT_EQ(out.height, record->height);
        ASSERT_EQ(record->pixels.size(), std::size_t(record->width) * std::size_t(record->height));
        EXPECT_EQ(out.pixels, record->pixels);
    }
}

TEST(FuzzReplay, InputsTheCalculationFuzzerOnceBrokeOn) {
    const std::vector<std::string> files = regressions("calc");
    EXPECT_EQ(files.size(), calcRecords().size()) << "an input without its record, or a record without its input";
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const CalcRecord* record = recordOf(calcRecords(), f);
        ASSERT_NE(record, nullptr) << "no recorded outcome for " << fileName(f);
        ASSERT_EQ(record->pixels.size(), std::size_t(record->width) * std::size_t(record->height));
        const Bytes bytes = readFile(f);
        // As the fuzzer samples them, and then through every path.
        for (const fuzz::calc::Paths paths : {fuzz::calc::Paths::kSampled, fuzz::calc::Paths::kEvery}) {
            const fuzz::calc::CalcOutcome out = fuzz::calcOne(bytes.data(), bytes.size(), paths);
            EXPECT_TRUE(out.computed);
            EXPECT_EQ(out.width, record->width);
            EXPECT_EQ(out.height, record->height);
            EXPECT_EQ(out.file.size(), 54 + 4 * record->pixels.size());
            EXPECT_EQ(pixelsOf(out), record->pixels);
        }
    }
}

// ---- --any-bmp's fuzz target (fuzz/any_one.h): every seed of both
// folders and every suite file through its checks and every path; the
// seeds of fuzz/seeds_any are all read.
TEST(FuzzReplay, SeedsAndSuiteThroughTheAnyBmpChecks) {
    std::vector<std::string> files = sourceFiles();
    const std::vector<std::string> anySeeds = filesIn(RASTREL_SOURCE_DIR "/fuzz/seeds_any");
    ASSERT_FALSE(anySeeds.empty());
    files.insert(files.end(), anySeeds.begin(), anySeeds.end());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const Bytes bytes = readFile(f);
        const fuzz::any::AnyOutcome out = fuzz::anyOne(bytes.data(), bytes.size(), fuzz::any::Paths::kEvery);
        if (isOwnSeed(f)) {
            EXPECT_TRUE(out.decoded);
            EXPECT_EQ(out.readBy, seedLoads(f) ? BmpReader::kPlain : BmpReader::kAny);
        }
        if (fs::path(f).parent_path() == fs::path(RASTREL_SOURCE_DIR "/fuzz/seeds_any")) {
            EXPECT_TRUE(out.decoded);
            EXPECT_EQ(out.readBy, BmpReader::kAny);
        }
    }
}

// What each input of fuzz/regressions/any comes to, worked out from its
// bytes (fuzz/regressions/README): the message of a refusal, or the
// picture, bottom row first.
const std::vector<LoadRecord>& anyRecords() {
    static const std::vector<LoadRecord> records = {
        // Entries 0x11223344 and 0x55667788; a run of two of entry 1, then a
        // move five rows on, past the last of two: the picture ends, the
        // rest is entry 0.
        {"rle8_move_past_the_last_row.bmp", StatusKind::kOk, "", 3, 2,
         {0x55667788, 0x55667788, 0x11223344, 0x11223344, 0x11223344, 0x11223344}},
        // A literal run of four half bytes whose second byte is missing.
        {"rle4_cut_in_a_literal_run.bmp", StatusKind::kAnyRleCut,
         "'fuzz.bmp' is shorter than its RLE pixels: its 65 bytes end before their end-of-picture code.\n", 0, 0, {}},
        // 5-5-5 and a one-bit alpha mask (0x8000) in a 124-byte header: its
        // bit alone is alpha 255 and black, the other fifteen white.
        {"fields16_alpha_bit_v5.bmp", StatusKind::kOk, "", 2, 1, {0xFF000000, 0x00FFFFFF}},
        // The smallest file: OS/2 1.x, one 24-bit pixel, 30 bytes in all.
        {"os2v1_rgb24_1x1_30_bytes.bmp", StatusKind::kOk, "", 1, 1, {0x00102030}},
    };
    return records;
}

TEST(FuzzReplay, InputsTheAnyBmpFuzzerOnceBrokeOn) {
    const std::vector<std::string> files = regressions("any");
    EXPECT_EQ(files.size(), anyRecords().size()) << "an input without its record, or a record without its input";
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const LoadRecord* record = recordOf(anyRecords(), f);
        ASSERT_NE(record, nullptr) << "no recorded outcome for " << fileName(f);
        const Bytes bytes = readFile(f);
        for (const fuzz::any::Paths paths : {fuzz::any::Paths::kSampled, fuzz::any::Paths::kEvery}) {
            const fuzz::any::AnyOutcome out = fuzz::anyOne(bytes.data(), bytes.size(), paths);
            EXPECT_EQ(out.kind, record->kind);
            EXPECT_EQ(out.message, record->message);
            EXPECT_EQ(out.decoded, record->width != 0);
            EXPECT_EQ(out.width, record->width);
            EXPECT_EQ(out.height, record->height);
            EXPECT_EQ(out.pixels, record->pixels);
        }
    }
}

}  // namespace
