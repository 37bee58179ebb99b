// The band driver against the whole picture: for every depth, both row
// orders, widths around every vector width, bands from a piece of a row to
// more than the picture and several thread counts, the bytes its writer is
// handed are those of each source read in one rectangle and the operator's
// loops run once over all of it (support/pictures.h). Sources come from
// exact-size blocks (the sanitizer catches a read past the file's last byte)
// and from files (read with pread into the driver's own buffers).
#include <gtest/gtest.h>


#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "bitmap/bmp_source.h"
#include "engine/band_driver.h"
#include "ops/ope.h"
#include "support/band_forms.h"
#include "support/any_bmp_bytes.h"
#include "support/ope_model.h"
#include "support/pictures.h"
#include "support/run_program.h"

namespace {

constexpr unsigned kThreadCounts[] = {1, 2, 3, 7};

// Around every vector width of the decoders and the operator loops.
constexpr std::int32_t kWidths[] = {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 65};

// What the writer was handed, call by call.
struct Sink {
    Bytes bytes;
    std::vector<std::size_t> calls;
    std::size_t failAt = SIZE_MAX;  // the call that fails
};

Status collect(void* context, const void* bytes, std::size_t n) {
    Sink& sink = *static_cast<Sink*>(context);
    const bool failed = sink.calls.size() == sink.failAt;
    sink.calls.push_back(n);
    if (failed) return fail(StatusKind::kWriteError, "sink");
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    sink.bytes.insert(sink.bytes.end(), p, p + n);
    return okStatus();
}

// A file's bytes in a heap block of exactly their size.
ByteBlock exactBlock(const Bytes& bytes) {
    ByteBlock block(static_cast<std::uint8_t*>(std::malloc(bytes.size())));
    if (block) std::memcpy(block.get(), bytes.data(), bytes.size());
    return block;
}

::testing::AssertionResult sameBytes(const Bytes& got, const Bytes& expected) {
    if (got == expected) return ::testing::AssertionSuccess();
    std::size_t i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i]) ++i;
    return ::testing::AssertionFailure() << "got " << got.size() << " bytes, expected " << expected.size()
                                         << "; first difference at byte " << i << " (pixel " << i / 4 << ")";
}

// The pixels of the bands before band k.
std::size_t pixelsBefore(const BandPlan& plan, std::uint64_t k) {
    std::size_t n = 0;
    for (std::uint64_t j = 0; j < k; ++j) {
        const Band band = bandAt(plan, j);
        n += std::size_t(band.rows) * std::size_t(band.count);
    }
    return n;
}

constexpr BandForm kForms[] = {
    {"image form", kOpeAdd, true, 0},
    {"NUMBER form", kOpeExor, false, 0x5A},
    {"not form", kOpeNot, false, -1},
    {"set", kOpeSet, false, 0x12345678},
};


// Runs the whole plan and compares every call of the writer with the band
// it stands for and all the bytes with the expected result.
::testing::AssertionResult bandsGive(const BandJob& job, const BandPlan& plan, unsigned threads,
                                     const Bytes& expected) {
    BandBuffers buffers;
    if (!buffers.allocate(job, plan, threads)) return ::testing::AssertionFailure() << "no buffers";
    Sink sink;
    const Status fault = runBands(job, plan, buffers, collect, &sink);
    if (!fault.ok()) {
        return ::testing::AssertionFailure() << "fault " << int(fault.kind) << " of " << (fault.name ? fault.name : "");
    }
    if (sink.calls.size() != plan.bandCount) {
        return ::testing::AssertionFailure() << sink.calls.size() << " writes for " << plan.bandCount << " bands";
    }
    for (std::uint64_t k = 0; k < plan.bandCount; ++k) {
        const Band band = bandAt(plan, k);
        if (sink.calls[k] != std::size_t(band.rows) * std::size_t(band.count) * sizeof(Pixel)) {
            return ::testing::AssertionFailure() << "band " << k << " written as " << sink.calls[k] << " bytes";
        }
    }
    return sameBytes(sink.bytes, expected);
}

// Band sizes for a picture of width x height: one row per band, a band of
// height - 1, height and height + 1 rows, bands of two rows (many bands, the
// last one short) also when the size is no whole number of rows, and pieces
// of a row: single pixels, odd counts that start mid-byte at 1 bit, a byte's
// worth, one short of the row, about half of it.
std::vector<std::size_t> bandSizes(std::int32_t width, std::int32_t height) {
    std::vector<std::size_t> sizes;
    auto add = [&](std::int64_t n) {
        if (n < 1) return;
        for (std::size_t s : sizes) {
            if (s == std::size_t(n)) return;
        }
        sizes.push_back(std::size_t(n));
    };
    for (std::int64_t rows : {1, 2, height - 1, height, height + 1}) add(rows * width);
    add(2 * std::int64_t(width) + 1);
    for (std::int64_t piece : {1, 3, 5, 8, width - 1, (width + 1) / 2}) {
        if (piece < width) add(piece);
    }
    return sizes;
}

// The second source has another depth, the other row order and the other
// end (with or without the last row's padding).
std::uint16_t secondDepthOf(std::uint16_t bits) {
    switch (bits) {
        case 32: return 8;
        case 24: return 1;
        case 8: return 24;
        default: return 32;
    }
}

// Depth, row order, and sources from files (else from memory).
class BandDriverTable : public ::testing::TestWithParam<std::tuple<std::uint16_t, bool, bool>> {};

TEST_P(BandDriverTable, EveryBandCutAndThreadCountGivesTheWholePictureResult) {
    const std::uint16_t bits = std::get<0>(GetParam());
    const bool topDown = std::get<1>(GetParam());
    const bool fromFiles = std::get<2>(GetParam());
    TempDir dir;
    std::uint32_t seed = bits * 1000u + (topDown ? 500u : 0u) + (fromFiles ? 250u : 0u);
    unsigned turn = 0;
    for (const std::int32_t width : kWidths) {
        for (const std::int32_t height : {1, 7}) {
            // An 8-bit first source has a table of 5 entries (most indexes lie
            // beyond it); an 8-bit second source one of 300 (more than is used).
            const PictureShape firstShape{bits, width, height, topDown, 5, width % 2 == 1, ++seed};
            const PictureShape secondShape{secondDepthOf(bits), width, height, !topDown, 300, width % 2 == 0, ++seed};
            const Bytes firstBytes = randomPicture(firstShape);
            const Bytes secondBytes = randomPicture(secondShape);
            writeFile(dir.file("a.bmp"), firstBytes);
            writeFile(dir.file("b.bmp"), secondBytes);

            const ByteBlock firstBlock = exactBlock(firstBytes);
            const ByteBlock secondBlock = exactBlock(secondBytes);
            SourceFile sources[2];
            if (fromFiles) {
                ASSERT_TRUE(openBmpSource(dir.file("a.bmp").c_str(), sources[0]).ok());
                ASSERT_TRUE(openBmpSource(dir.file("b.bmp").c_str(), sources[1]).ok());
            } else {
                ASSERT_TRUE(sourceFromMemory(firstBlock.get(), std::uint32_t(firstBytes.size()), "a.bmp", sources[0]).ok());
                ASSERT_TRUE(sourceFromMemory(secondBlock.get(), std::uint32_t(secondBytes.size()), "b.bmp", sources[1]).ok());
            }

            const std::vector<std::size_t> sizes = bandSizes(width, height);
            for (const BandForm& form : kForms) {
                const std::vector<Pixel> whole =
                    wholeResultPixels(form.code, firstBytes, form.image ? &secondBytes : nullptr, form.number);
                ASSERT_EQ(whole.size(), std::size_t(width) * std::size_t(height));
                const Bytes expected = pixelFileBytes(whole, whole.size());
                const BandJob job = jobOf(form, sources[0], &sources[1]);
                for (const std::size_t bandPixels : sizes) {
                    const BandPlan plan = planBands(width, height, bandPixels);
                    // The calling thread alone, and one of the other counts in turn.
                    ++turn;
                    for (const unsigned threads : {1u, kThreadCounts[1 + turn % 3]}) {
                        ASSERT_TRUE(bandsGive(job, plan, threads, expected))
                            << form.what << ", " << width << " x " << height << ", bands of " << bandPixels
                            << " pixels, " << threads << " threads";
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, BandDriverTable,
                         ::testing::Combine(::testing::Values(std::uint16_t(32), std::uint16_t(24), std::uint16_t(8),
                                                              std::uint16_t(1)),
                                            ::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<BandDriverTable::ParamType>& info) {
                             return concat(std::to_string(std::get<0>(info.param)), "bit",
                                           std::get<1>(info.param) ? "TopDown" : "BottomUp",
                                           std::get<2>(info.param) ? "FromFiles" : "FromMemory");
                         });

// Faults found while the bands are made. A source is cut short after it
// was checked: `cutRow` rows of its file stay whole and `cutBytes` bytes of
// the next one (cutRow -1: not cut).
struct FaultCase {
    const char* what;
    std::uint16_t firstBits;
    std::uint16_t secondBits;   // 0: the NUMBER form
    bool secondTopDown;
    std::int32_t width;
    std::int32_t height;
    std::size_t bandPixels;
    std::int32_t firstCutRow;
    std::uint32_t firstCutBytes;
    std::int32_t secondCutRow;
    std::uint32_t secondCutBytes;
    std::int32_t failWrite;     // the writer fails at this band; -1 never
    StatusKind kind;
    int source;                 // of a read fault: 0 the first source, 1 the second
    std::uint64_t faultBand;    // the bands before it are written, none after
};

// 24-bit 5 x 40 in bands of 3 rows: 14 bands, band k from row 3k. Rows cut
// into pieces: 40 pixels at 24 bits in pieces of 16, 16 and 8; at 1 bit in
// pieces of 3, so that most start in the middle of a byte.
const FaultCase kFaultCases[] = {
    {"the first source cut in band 5", 24, 0, false, 5, 40, 15, 15, 1, -1, 0, -1, StatusKind::kReadError, 0, 5},
    {"the first source cut in its first band", 24, 0, false, 5, 40, 15, 0, 1, -1, 0, -1, StatusKind::kReadError, 0, 0},
    {"the first source cut in its last band, of one row", 24, 0, false, 5, 40, 15, 39, 14, -1, 0, -1, StatusKind::kReadError, 0,
     13},
    {"the second source cut in band 3", 24, 32, false, 5, 40, 15, -1, 0, 9, 1, -1, StatusKind::kReadError, 1, 3},
    {"the first cut in band 5, the second in band 3", 24, 32, false, 5, 40, 15, 15, 1, 9, 1, -1, StatusKind::kReadError, 1, 3},
    {"the first cut in band 3, the second in band 5", 24, 32, false, 5, 40, 15, 9, 1, 15, 1, -1, StatusKind::kReadError, 0, 3},
    {"both cut in band 4: the first source is named", 24, 32, false, 5, 40, 15, 12, 1, 12, 1, -1, StatusKind::kReadError, 0, 4},
    {"a top-down second source cut anywhere fails in band 0", 24, 32, true, 5, 40, 15, 15, 1, 30, 1, -1, StatusKind::kReadError,
     1, 0},
    {"the writer fails at band 0", 24, 32, false, 5, 40, 15, -1, 0, -1, 0, 0, StatusKind::kWriteError, 0, 0},
    {"the writer fails at band 7", 24, 32, false, 5, 40, 15, -1, 0, -1, 0, 7, StatusKind::kWriteError, 0, 7},
    {"the writer fails at the last band", 24, 0, false, 5, 40, 15, -1, 0, -1, 0, 13, StatusKind::kWriteError, 0, 13},
    {"the writer fails before a read fault", 24, 0, false, 5, 40, 15, 15, 1, -1, 0, 2, StatusKind::kWriteError, 0, 2},
    {"a read fault before the writer fails", 24, 0, false, 5, 40, 15, 15, 1, -1, 0, 6, StatusKind::kReadError, 0, 5},
    {"a 24-bit row cut within its last piece", 24, 0, false, 40, 6, 16, 4, 97, -1, 0, -1, StatusKind::kReadError, 0, 4 * 3 + 2},
    {"a 1-bit row cut within a piece that starts mid-byte", 1, 0, false, 40, 6, 3, 4, 2, -1, 0, -1, StatusKind::kReadError, 0,
     4 * 14 + 5},
    {"a 1-bit second source cut mid-row, the first whole", 32, 1, false, 40, 6, 3, -1, 0, 2, 1, -1, StatusKind::kReadError, 1,
     2 * 14 + 2},
    // 32-bit bands whose rows lie in file order are read straight into the result band.
    {"a 32-bit first source cut in band 4", 32, 0, false, 5, 40, 15, 12, 1, -1, 0, -1, StatusKind::kReadError, 0, 4},
    {"a 32-bit row cut within its last piece", 32, 0, false, 40, 6, 16, 4, 129, -1, 0, -1, StatusKind::kReadError, 0,
     4 * 3 + 2},
    {"a 32-bit first source cut after a 32-bit second one", 32, 32, false, 5, 40, 15, 15, 1, 9, 1, -1,
     StatusKind::kReadError, 1, 3},
};

// Writes the file, opens it as a source, then cuts it.
void openAndCut(const std::string& path, const Bytes& bytes, std::int32_t cutRow, std::uint32_t cutBytes,
                SourceFile& source) {
    writeFile(path, bytes);
    ASSERT_TRUE(openBmpSource(path.c_str(), source).ok());
    if (cutRow < 0) return;
    const std::uint64_t size = source.layout.offBits + std::uint64_t(cutRow) * source.layout.stride + cutBytes;
    ASSERT_LT(size, bytes.size());
    ASSERT_TRUE(resizeFile(path, (long long)size));
}

TEST(BandDriver, AFaultStopsTheRunAtTheLowestBandWhateverTheThreads) {
    TempDir dir;
    for (const FaultCase& c : kFaultCases) {
        const Bytes firstBytes = randomPicture({c.firstBits, c.width, c.height, false, 0, false, 11});
        const PictureShape secondShape{c.secondBits, c.width, c.height, c.secondTopDown, 0, false, 12};
        const Bytes secondBytes = c.secondBits == 0 ? Bytes() : randomPicture(secondShape);
        const BandForm form = c.secondBits != 0 ? BandForm{"image", kOpeSub, true, 0} : BandForm{"number", kOpeAdd, false, 9};
        const std::vector<Pixel> whole =
            wholeResultPixels(form.code, firstBytes, c.secondBits != 0 ? &secondBytes : nullptr, form.number);
        ASSERT_FALSE(whole.empty()) << c.what;
        const BandPlan plan = planBands(c.width, c.height, c.bandPixels);
        ASSERT_GT(plan.bandCount, c.faultBand) << c.what;
        const Bytes expected = pixelFileBytes(whole, pixelsBefore(plan, c.faultBand));

        for (const unsigned threads : kThreadCounts) {
            SCOPED_TRACE(concat(c.what, ", ", std::to_string(threads), " threads"));
            // The sources keep these names for their statuses.
            const std::string firstPath = dir.file("a.bmp");
            const std::string secondPath = dir.file("b.bmp");
            SourceFile first;
            SourceFile second;
            ASSERT_NO_FATAL_FAILURE(openAndCut(firstPath, firstBytes, c.firstCutRow, c.firstCutBytes, first));
            if (c.secondBits != 0) {
                ASSERT_NO_FATAL_FAILURE(openAndCut(secondPath, secondBytes, c.secondCutRow, c.secondCutBytes, second));
            }
            const BandJob job = jobOf(form, first, &second);
            BandBuffers buffers;
            ASSERT_TRUE(buffers.allocate(job, plan, threads));
            Sink sink;
            if (c.failWrite >= 0) sink.failAt = std::size_t(c.failWrite);
            const Status fault = runBands(job, plan, buffers, collect, &sink);
            EXPECT_EQ(fault.kind, c.kind);
            const std::string named = fault.name != nullptr ? fault.name : "";
            if (c.kind == StatusKind::kReadError) {
                EXPECT_EQ(named, c.source == 0 ? firstPath : secondPath);
            } else {
                EXPECT_EQ(named, "sink");
            }
            // A failed write was the writer's last call; after a read fault
            // it saw exactly the bands before it.
            EXPECT_EQ(sink.calls.size(), c.faultBand + (c.kind == StatusKind::kWriteError ? 1 : 0));
            EXPECT_TRUE(sameBytes(sink.bytes, expected));
        }
    }
}

// No block of a band's size exists for a plan whose band is larger than
// any memory: the run reports it before the destination is looked at.
TEST(BandDriver, BuffersForABandLargerThanAnyMemoryAreRefused) {
    const Bytes bytes = randomPicture({24, 1, 1, false, 0, false, 3});
    const ByteBlock block = exactBlock(bytes);
    SourceFile source;
    ASSERT_TRUE(sourceFromMemory(block.get(), std::uint32_t(bytes.size()), "a.bmp", source).ok());
    const BandPlan huge = planBands(INT32_MAX, INT32_MAX, SIZE_MAX);
    // More pixels than half of all the bytes an address can name (on a
    // 64-bit system the whole picture is its one band).
    ASSERT_GT(huge.bandPixels, SIZE_MAX / sizeof(Pixel) / 2);
    // set reads no source: only the band of the result is asked for.
    for (const unsigned threads : kThreadCounts) {
        BandBuffers buffers;
        EXPECT_FALSE(buffers.allocate(jobOf(kForms[3], source, nullptr), huge, threads)) << threads;
    }
    // The same job with the band size of a run has its buffers.
    BandBuffers buffers;
    EXPECT_TRUE(buffers.allocate(jobOf(kForms[2], source, nullptr), planBands(1, 1, kBandBytes / sizeof(Pixel)), 7));
}

}  // namespace

// --any-bmp's sources through the driver: RLE streams (read in file order,
// so their runs are made on one thread whatever is asked) and bit fields
// (made on the threads asked for) give the same bytes on 1, 2, 3 and 4
// threads, from memory and from files, in every form: those of the
// whole picture read at once, combined by the operators' model.
namespace {

// An RLE stream of w x h: in each row a run, a literal run and a run cut
// at the row's end, then the row's end; a move now and then; the end of
// the picture before the last row in one of them.
Bytes rleStream(std::int32_t width, std::int32_t height, bool four, bool endEarly) {
    Bytes s;
    for (std::int32_t row = 0; row < height; ++row) {
        if (endEarly && row == height - 1) {
            s.insert(s.end(), {0, 1});
            return s;
        }
        if (row % 5 == 3) {
            s.insert(s.end(), {0, 2, 1, 1});  // the rest of this row and the start of the next unpainted
            ++row;
        }
        const int v = (row * 37) & 0xFF;
        s.insert(s.end(), {2, std::uint8_t(v)});
        if (four) {
            s.insert(s.end(), {0, 3, std::uint8_t(v + 1), std::uint8_t(v + 2)});  // three half bytes in two
        } else {
            s.insert(s.end(), {0, 3, std::uint8_t(v + 1), std::uint8_t(v + 2), std::uint8_t(v + 3), 0});
        }
        s.insert(s.end(), {std::uint8_t(std::min(255, width)), std::uint8_t(v + 4)});
        s.insert(s.end(), {0, 0});
    }
    s.insert(s.end(), {0, 1});
    return s;
}

struct AnySource {
    const char* what;
    Bytes file;
    bool inOrder;  // read in file order: its runs are made on one thread
};

std::vector<AnySource> anySources(std::int32_t width, std::int32_t height) {
    std::vector<std::uint32_t> lut;
    for (std::uint32_t i = 0; i < 256; ++i) lut.push_back(0x01000000u * (i ^ 0x5A) | i * 0x00010307u);
    std::vector<std::vector<std::uint32_t>> words16;
    std::vector<std::vector<std::uint32_t>> words32;
    for (std::int32_t y = 0; y < height; ++y) {
        words16.emplace_back();
        words32.emplace_back();
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint32_t n = std::uint32_t(y * 7919 + x * 104729) * 2654435761u;
            words16.back().push_back(n >> 16);
            words32.back().push_back(n);
        }
    }
    return {
        {"RLE8, bottom-up", anyBmpFile({.infoSize = 124, .width = width, .height = height, .bits = 8, .compression = 1,
                                        .table = lut, .pixels = rleStream(width, height, false, false)}),
         true},
        {"RLE4, top-down, ended early", anyBmpFile({.width = width, .height = -height, .bits = 4, .compression = 2,
                                                    .table = {lut.begin(), lut.begin() + 16},
                                                    .pixels = rleStream(width, height, true, true)}),
         true},
        {"16 bits 5-6-5", anyBmpFile({.infoSize = 56, .width = width, .height = height, .bits = 16, .compression = 3,
                                      .masks = {0xF800, 0x07E0, 0x001F, 0}, .pixels = packedRows(16, words16)}),
         false},
        {"32 bits 10-10-10-2, top-down",
         anyBmpFile({.infoSize = 108, .width = width, .height = -height, .bits = 32, .compression = 3,
                     .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}, .pixels = packedRows(32, words32)}),
         false},
    };
}

// Every pixel of a source, read as one rectangle from a fresh source.
std::vector<Pixel> wholeOf(const Bytes& file) {
    const ByteBlock block = exactBlock(file);
    SourceFile source;
    EXPECT_TRUE(sourceFromMemory(block.get(), std::uint32_t(file.size()), "whole.bmp", source, BmpReader::kAny).ok());
    std::vector<Pixel> pixels(std::size_t(source.layout.width) * std::size_t(source.layout.height));
    EXPECT_TRUE(readRect(source, {0, source.layout.height, 0, source.layout.width}, nullptr, pixels.data()).ok());
    return pixels;
}

}  // namespace

TEST(BandDriver, AnyBmpSourcesGiveTheSameBytesOnEveryThreadCount) {
    const std::int32_t width = 19;
    const std::int32_t height = 23;
    TempDir dir;
    const Bytes plain = randomPicture({24, width, height, false, 0, false, 77});
    writeFile(dir.file("plain.bmp"), plain);
    const std::vector<Pixel> plainPixels = wholeOf(plain);
    for (const AnySource& a : anySources(width, height)) {
        SCOPED_TRACE(a.what);
        writeFile(dir.file("any.bmp"), a.file);
        const std::vector<Pixel> anyPixels = wholeOf(a.file);
        for (const bool fromFiles : {false, true}) {
            const ByteBlock anyBlock = exactBlock(a.file);
            const ByteBlock plainBlock = exactBlock(plain);
            // The any-bmp source first and second, with a plain one beside it.
            for (const bool anyFirst : {true, false}) {
                for (const BandForm& form : kForms) {
                    if (!anyFirst && !form.image) continue;
                    SourceFile sources[2];
                    SourceFile& any = sources[anyFirst ? 0 : 1];
                    SourceFile& other = sources[anyFirst ? 1 : 0];
                    if (fromFiles) {
                        ASSERT_TRUE(openBmpSource(dir.file("any.bmp").c_str(), any, BmpReader::kAny).ok());
                        ASSERT_TRUE(openBmpSource(dir.file("plain.bmp").c_str(), other, BmpReader::kAny).ok());
                    } else {
                        ASSERT_TRUE(sourceFromMemory(anyBlock.get(), std::uint32_t(a.file.size()), "any.bmp", any,
                                                     BmpReader::kAny).ok());
                        ASSERT_TRUE(sourceFromMemory(plainBlock.get(), std::uint32_t(plain.size()), "plain.bmp", other,
                                                     BmpReader::kAny).ok());
                    }
                    const std::vector<Pixel>& first = anyFirst ? anyPixels : plainPixels;
                    const std::vector<Pixel>& second = anyFirst ? plainPixels : anyPixels;
                    std::vector<Pixel> whole;
                    for (std::size_t i = 0; i < first.size(); ++i) {
                        whole.push_back(model::opePixel(form.code, first[i], form.image ? &second[i] : nullptr, form.number));
                    }
                    const Bytes expected = pixelFileBytes(whole, whole.size());
                    const BandJob job = jobOf(form, sources[0], &sources[1]);
                    // A run that reads no source (set) is not bound to its order.
                    const bool inOrder = a.inOrder && (form.image || (anyFirst && job.ope.readsSource));
                    for (const std::size_t bandPixels : {std::size_t(1), std::size_t(7), std::size_t(width * 2),
                                                         std::size_t(width * 5 + 3)}) {
                        const BandPlan plan = planBands(width, height, bandPixels);
                        for (const unsigned threads : {1u, 2u, 3u, 4u}) {
                            SCOPED_TRACE(testing::Message() << form.what << (anyFirst ? "" : ", the any-bmp source second")
                                                            << (fromFiles ? ", from files" : ", from memory") << ", bands of "
                                                            << bandPixels << " pixels, " << threads << " threads");
                            BandBuffers buffers;
                            ASSERT_TRUE(buffers.allocate(job, plan, threads));
                            EXPECT_EQ(buffers.threads, inOrder ? 1u : threads);
                            Sink sink;
                            ASSERT_TRUE(runBands(job, plan, buffers, collect, &sink).ok());
                            EXPECT_TRUE(sameBytes(sink.bytes, expected));
                        }
                    }
                }
            }
        }
    }
}
