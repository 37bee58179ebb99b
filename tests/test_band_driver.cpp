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

struct Form {
    const char* what;
    OpeCode code;
    bool image;
    std::int32_t number;
};

constexpr Form kForms[] = {
    {"image form", kOpeAdd, true, 0},
    {"NUMBER form", kOpeExor, false, 0x5A},
    {"not form", kOpeNot, false, -1},
    {"set", kOpeSet, false, 0x12345678},
};

// The job runCalc makes of a form.
BandJob jobOf(const Form& form, const SourceFile& first, const SourceFile* second) {
    return makeBandJob(*findOpe(form.code), first, form.image ? second : nullptr, form.number);
}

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
            for (const Form& form : kForms) {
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
        const Form form = c.secondBits != 0 ? Form{"image", kOpeSub, true, 0} : Form{"number", kOpeAdd, false, 9};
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
