// Microbenchmarks of the pixel paths, through the program's own functions.
//
// Two sizes: a whole 4096 x 4096 picture (64 MiB a picture, so bound by
// memory), and one band of a run (kBandBytes of result pixels, which stay
// in the caches while a run's loop works on them). The band rows are the
// whole-picture rows' names behind "band/".
//
// ope/ rows run every operator of the table through the loops the program
// chooses (bestLoops, applyLoops); loop/ rows run every CPU form of those
// loops; decode/ rows read and decode a file held in memory (readRect) or
// run each form of the row decoders over its rows. A band row runs in
// place over the first source's band, as the band driver does.
//
// Every figure is a rate of the result's bytes (bytes_per_second) and, as
// x_memcpy, that rate divided by the rate of a memcpy of the same number of
// bytes measured in this run, in this binary: the yardstick against which
// the loops are judged.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

#include "bitmap/bmp_decode.h"
#include "bitmap/bmp_layout.h"
#include "bitmap/bmp_source.h"
#include "bitmap/bmp_write.h"
#include "core/block.h"
#include "core/pixel_bytes.h"
#include "engine/band_driver.h"
#include "engine/result_file.h"
#include "ops/ope.h"

namespace {

constexpr std::int32_t kSide = 4096;
constexpr std::size_t kPixels = std::size_t(kSide) * kSide;
constexpr std::size_t kImageBytes = kPixels * sizeof(Pixel);

// One band of a run: whole rows of the picture, kBandBytes of result.
constexpr std::size_t kBandPixels = kBandBytes / sizeof(Pixel);
constexpr std::int32_t kBandRows = std::int32_t(kBandPixels / kSide);
static_assert(kBandPixels % kSide == 0, "a band is whole rows of the picture");

// What a row measures: the whole picture or one band of it.
enum class Size { kPicture, kBand };

std::size_t pixelsOf(Size size) { return size == Size::kPicture ? kPixels : kBandPixels; }
std::string nameOf(Size size, std::string_view row) {
    return size == Size::kPicture ? std::string(row) : "band/" + std::string(row);
}

std::uint64_t gSeed = 0x243F6A8885A308D3u;
std::uint32_t nextRandom() {
    gSeed ^= gSeed >> 12;
    gSeed ^= gSeed << 25;
    gSeed ^= gSeed >> 27;
    return std::uint32_t((gSeed * 0x2545F4914F6CDD1Du) >> 32);
}

constexpr std::size_t kHugePage = std::size_t(2) << 20;
static_assert(kImageBytes % kHugePage == 0, "a picture is whole huge pages");

// Asks for transparent huge pages over a block of whole 2 MiB pages that is
// not yet touched, where the system has them on request, so that memcpy and
// the loops are not measured through a TLB miss every 4 KiB. On 4 KiB pages
// a band's bytes also lie wherever the system put each page, and the image
// rows of one band, in place, took 1.45 times as long in most processes as
// in the others (the band and its second source sharing sets of the
// cache, by the look of it); on a huge page each band lies in one piece.
void adviseHugePages(void* block, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    madvise(block, bytes, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

Pixel* pixelsIn(const ByteBlock& block) { return reinterpret_cast<Pixel*>(block.get()); }

// A picture's pixels on whole huge pages (where the system gives them).
ByteBlock pictureBlock() {
    ByteBlock block(static_cast<std::uint8_t*>(std::aligned_alloc(kHugePage, kImageBytes)));
    if (!block) {
        std::fprintf(stderr, "no memory for a %d x %d picture\n", kSide, kSide);
        std::exit(1);
    }
    adviseHugePages(block.get(), kImageBytes);
    return block;
}

// Three pictures with every page already touched, so that a benchmark
// measures its pixel work and not the first touch of fresh memory.
struct Pictures {
    ByteBlock firstBlock = pictureBlock();
    ByteBlock secondBlock = pictureBlock();
    ByteBlock resultBlock = pictureBlock();
    Pixel* first = pixelsIn(firstBlock);
    Pixel* second = pixelsIn(secondBlock);
    Pixel* result = pixelsIn(resultBlock);
    Pictures() {
        for (std::size_t i = 0; i < kPixels; ++i) first[i] = nextRandom();
        for (std::size_t i = 0; i < kPixels; ++i) second[i] = nextRandom();
        std::memset(result, 0xA5, kImageBytes);
    }
};

Pictures& pictures() {
    static Pictures p;
    return p;
}

// A whole BMP file of kSide x kSide random pixels at the given depth.
std::vector<std::uint8_t> bmpBuffer(unsigned bits) {
    const std::size_t lutEntries = bits == 8 ? 256 : bits == 1 ? 2 : 0;
    const std::size_t offBits = 54 + 4 * lutEntries;
    const std::size_t stride = (std::size_t(bits) * kSide + 31) / 32 * 4;
    std::vector<std::uint8_t> file(offBits + stride * kSide);
    for (std::size_t i = 54; i < file.size(); ++i) file[i] = std::uint8_t(nextRandom());
    auto put = [&file](std::size_t off, std::uint32_t v, int n) {
        for (int k = 0; k < n; ++k) file[off + std::size_t(k)] = std::uint8_t(v >> (8 * k));
    };
    put(0, 0x4D42, 2);
    put(2, std::uint32_t(file.size()), 4);
    put(10, std::uint32_t(offBits), 4);
    put(14, 40, 4);
    put(18, kSide, 4);
    put(22, kSide, 4);
    put(26, 1, 2);
    put(28, bits, 2);
    put(34, 0, 4);
    return file;
}

// A file of bmpBuffer and the source the program makes of it.
struct MemorySource {
    std::vector<std::uint8_t> file;
    SourceFile source;
    bool accepted = false;
    explicit MemorySource(unsigned bits) : file(bmpBuffer(bits)) {
        accepted = sourceFromMemory(file.data(), std::uint32_t(file.size()), "bench.bmp", source).ok();
    }
};

// The memcpy rate of each size (bytes per second): until the memcpy row of
// a size has run, the median of a few copies measured before the rows.
double gMemcpyRate[2] = {0, 0};

double& memcpyRate(Size size) { return gMemcpyRate[size == Size::kPicture ? 0 : 1]; }

void measureMemcpyRates() {
    Pictures& p = pictures();
    for (const Size size : {Size::kPicture, Size::kBand}) {
        const std::size_t bytes = pixelsOf(size) * sizeof(Pixel);
        const int copies = size == Size::kPicture ? 1 : 256;
        std::vector<double> rates;
        for (int i = 0; i < 9; ++i) {
            const auto t0 = std::chrono::steady_clock::now();
            for (int k = 0; k < copies; ++k) {
                std::memcpy(p.result, p.first, bytes);
                benchmark::ClobberMemory();
            }
            const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
            rates.push_back(double(bytes) * copies / dt.count());
        }
        std::sort(rates.begin(), rates.end());
        memcpyRate(size) = rates[rates.size() / 2];
    }
}

// Times the loop of a benchmark by the wall clock, beside the library's
// own timing, so that the ratio to memcpy can be given as a plain number.
struct LoopClock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void setRates(benchmark::State& state, const LoopClock& clock, Size size) {
    const double bytes = double(pixelsOf(size) * sizeof(Pixel)) * double(state.iterations());
    state.SetBytesProcessed(std::int64_t(bytes));
    const double seconds = clock.seconds();
    if (seconds > 0) state.counters["x_memcpy"] = bytes / seconds / memcpyRate(size);
}

void benchMemcpy(benchmark::State& state, Size size) {
    Pictures& p = pictures();
    const std::size_t bytes = pixelsOf(size) * sizeof(Pixel);
    const LoopClock clock;
    for (auto _ : state) {
        std::memcpy(p.result, p.first, bytes);
        benchmark::ClobberMemory();
    }
    const double seconds = clock.seconds();
    if (state.iterations() >= 10 && seconds > 0) memcpyRate(size) = double(bytes) * double(state.iterations()) / seconds;
    setRates(state, clock, size);
}

// One pair of loops over a whole picture (into a result of its own) or
// over one band (in place over the first source, as a run computes a band).
void benchLoops(benchmark::State& state, OpeLoops loops, bool imageForm, std::int32_t number, Size size) {
    Pictures& p = pictures();
    Pixel* out = size == Size::kPicture ? p.result : p.first;
    const Pixel* b = imageForm ? p.second : nullptr;
    const std::size_t n = pixelsOf(size);
    const LoopClock clock;
    for (auto _ : state) {
        applyLoops(loops, out, p.first, b, number, n);
        benchmark::ClobberMemory();
    }
    setRates(state, clock, size);
}

// Reading and decoding a file in memory, as a run reads a band: the whole
// picture, or its first band, into pixels whose pages are already touched.
void benchDecode(benchmark::State& state, unsigned bits, Size size) {
    const MemorySource in(bits);
    if (!in.accepted) {
        state.SkipWithError("header refused");
        return;
    }
    const PixelRect rect{0, size == Size::kPicture ? kSide : kBandRows, 0, kSide};
    Pixel* out = pictures().result;
    const LoopClock clock;
    for (auto _ : state) {
        if (!readRect(in.source, rect, nullptr, out).ok()) {
            state.SkipWithError("read refused");
            return;
        }
        benchmark::ClobberMemory();
    }
    setRates(state, clock, size);
}

// One form of the 24-bit row decoder over every row of the picture or of
// its first band.
void benchRow24Form(benchmark::State& state, Row24Decoder decodeRow, Size size) {
    const std::vector<std::uint8_t> file = bmpBuffer(24);
    const std::size_t stride = (std::size_t(kSide) * 3 + 3) / 4 * 4;
    const std::size_t rows = pixelsOf(size) / kSide;
    Pixel* out = pictures().result;
    const LoopClock clock;
    for (auto _ : state) {
        for (std::size_t y = 0; y < rows; ++y) {
            decodeRow(file.data() + 54 + y * stride, out + y * std::size_t(kSide), std::size_t(kSide));
        }
        benchmark::ClobberMemory();
    }
    setRates(state, clock, size);
}

// One 8-bit form over every row, with a full table of 256 entries.
void benchRow8Form(benchmark::State& state, Row8Decoder decodeRow, Size size) {
    const MemorySource in(8);
    if (!in.accepted) {
        state.SkipWithError("header refused");
        return;
    }
    const std::size_t rows = pixelsOf(size) / kSide;
    const std::uint8_t* pixels = in.file.data() + in.source.layout.offBits;
    Pixel* out = pictures().result;
    const LoopClock clock;
    for (auto _ : state) {
        for (std::size_t y = 0; y < rows; ++y) {
            decodeRow(pixels + y * std::size_t(kSide), std::size_t(kSide), in.source.palette,
                      out + y * std::size_t(kSide));
        }
        benchmark::ClobberMemory();
    }
    setRates(state, clock, size);
}

// A fresh zero-filled block of a picture's pixels, as a whole-picture load
// would take one (a run has none): no huge-page advice.
ByteBlock freshPicture() {
    return ByteBlock(static_cast<std::uint8_t*>(std::calloc(kPixels, sizeof(Pixel))));
}

// The whole-picture load from memory: the header check, allocation of a
// fresh picture, its first touch and the decoding.
void benchLoadFresh(benchmark::State& state, unsigned bits) {
    const std::vector<std::uint8_t> file = bmpBuffer(bits);
    const PixelRect whole{0, kSide, 0, kSide};
    const LoopClock clock;
    for (auto _ : state) {
        SourceFile source;
        if (!sourceFromMemory(file.data(), std::uint32_t(file.size()), "bench.bmp", source).ok()) {
            state.SkipWithError("file refused");
            return;
        }
        const ByteBlock picture = freshPicture();
        if (!picture || !readRect(source, whole, nullptr, pixelsIn(picture)).ok()) {
            state.SkipWithError("no memory or read refused");
            return;
        }
        benchmark::DoNotOptimize(pixelsIn(picture)[0]);
    }
    setRates(state, clock, Size::kPicture);
}

// A fresh zero-filled picture and the first write of every pixel: what a
// picture-sized block costs before any loop works on it (a run has none).
void benchAllocTouch(benchmark::State& state) {
    const LoopClock clock;
    for (auto _ : state) {
        const ByteBlock picture = freshPicture();
        if (!picture) {
            state.SkipWithError("no memory");
            return;
        }
        Pixel* run = pixelsIn(picture);
        for (std::size_t i = 0; i < kPixels; ++i) run[i] = Pixel(i);
        benchmark::ClobberMemory();
    }
    setRates(state, clock, Size::kPicture);
}

// Appends rather than concatenates: GCC 12 warns falsely (-Wrestrict) on
// chains of std::string operator+ at -O3.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (std::string_view p : parts) s.append(p);
    return s;
}

std::string benchDir() {
    if (access("/dev/shm", W_OK) == 0) return "/dev/shm";
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr ? tmp : "/tmp";
}

// One picture written as a run writes its result: the header and the
// pixels as file bytes through a ResultFile, its four steps in turn.
Status writePicture(const char* path, const Pixel* pixels) {
    std::uint8_t header[kBmp32HeaderBytes];
    fillBmp32Header(header, kSide, kSide);
    ResultFile result;
    Status status = result.prepare(path, bmp32FileBytes(kSide, kSide));
    if (status.ok()) status = result.open();
    if (status.ok()) status = result.write(header, sizeof header);
    if constexpr (kPixelsAreFileBytes) {
        if (status.ok()) status = result.write(pixels, kImageBytes);
    } else {
        // The pixels as their file bytes, a band at a time.
        std::vector<Pixel> band(kBandPixels);
        for (std::size_t done = 0; status.ok() && done < kPixels; done += kBandPixels) {
            std::copy(pixels + done, pixels + done + kBandPixels, band.begin());
            pixelsToFileOrder(band.data(), kBandPixels);
            status = result.write(band.data(), kBandBytes);
        }
    }
    if (status.ok()) status = result.finish();
    return status;
}

// The writer: the whole picture to a file (in /dev/shm where there is
// one, so that the figure is not the disk's), made anew or replaced.
void benchWrite(benchmark::State& state) {
    Pictures& p = pictures();
    const std::string path = joined({benchDir(), "/rastrel-bench-", std::to_string(getpid()), ".bmp"});
    const LoopClock clock;
    for (auto _ : state) {
        if (!writePicture(path.c_str(), p.first).ok()) {
            state.SkipWithError("write failed");
            break;
        }
    }
    std::remove(path.c_str());
    setRates(state, clock, Size::kPicture);
}

// ---- --any-bmp's decoders (any/ rows), each beside the plain decoder of
// its depth: the 4- and 2-bit ones, bit fields at 16 and 32 bits, and RLE
// streams read as a run reads them, band after band, from a source in
// memory. Their figures are in docs/benchmarks.md.

// A whole file of kSide x kSide for --any-bmp's reader: the header of
// `infoSize` bytes, the masks in its fields, the colour table, then
// `pixels` (rows, or an RLE stream).
std::vector<std::uint8_t> anyBmpBuffer(std::uint32_t infoSize, std::uint16_t bits, std::uint32_t compression,
                                       const std::vector<std::uint32_t>& masks, std::uint32_t entries,
                                       const std::vector<std::uint8_t>& pixels, bool topDown = false) {
    std::vector<std::uint8_t> file(14 + infoSize + 4 * entries);
    auto put = [&file](std::size_t off, std::uint32_t v, int n) {
        for (int k = 0; k < n; ++k) file[off + std::size_t(k)] = std::uint8_t(v >> (8 * k));
    };
    put(0, 0x4D42, 2);
    put(10, std::uint32_t(file.size()), 4);
    put(14, infoSize, 4);
    put(18, kSide, 4);
    put(22, topDown ? std::uint32_t(-kSide) : std::uint32_t(kSide), 4);
    put(26, 1, 2);
    put(28, bits, 2);
    put(30, compression, 4);
    put(46, entries, 4);
    for (std::size_t i = 0; i < masks.size(); ++i) put(54 + 4 * i, masks[i], 4);
    for (std::size_t i = 14 + infoSize; i < file.size(); ++i) file[i] = std::uint8_t(nextRandom());
    file.insert(file.end(), pixels.begin(), pixels.end());
    put(2, std::uint32_t(file.size()), 4);
    return file;
}

std::vector<std::uint8_t> randomRows(unsigned bits) {
    std::vector<std::uint8_t> rows((std::size_t(bits) * kSide + 31) / 32 * 4 * kSide);
    for (std::uint8_t& b : rows) b = std::uint8_t(nextRandom());
    return rows;
}

// An RLE stream of kSide rows: runs of 1 to 32 pixels and, one code in
// `literalOneIn`, literal runs of 3 to 34, each row ended by its code.
std::vector<std::uint8_t> rleStream(bool four, unsigned literalOneIn) {
    std::vector<std::uint8_t> s;
    for (std::int32_t row = 0; row < kSide; ++row) {
        std::int32_t x = 0;
        while (x < kSide) {
            const std::uint32_t r = nextRandom();
            if (literalOneIn != 0 && r % literalOneIn == 0) {
                const std::uint32_t n = std::min<std::uint32_t>(3 + (r >> 8) % 32, std::uint32_t(kSide - x));
                if (n < 3) break;
                s.push_back(0);
                s.push_back(std::uint8_t(n));
                const std::uint32_t bytes = four ? (n + 1) / 2 : n;
                for (std::uint32_t i = 0; i < bytes; ++i) s.push_back(std::uint8_t(nextRandom()));
                if (bytes % 2 == 1) s.push_back(0);
                x += std::int32_t(n);
            } else {
                const std::uint32_t n = std::min<std::uint32_t>(1 + (r >> 8) % 32, std::uint32_t(kSide - x));
                s.push_back(std::uint8_t(n));
                s.push_back(std::uint8_t(r >> 16));
                x += std::int32_t(n);
            }
        }
        s.push_back(0);
        s.push_back(0);
    }
    s.push_back(0);
    s.push_back(1);
    return s;
}

// A file through --any-bmp's reader from memory, read as a run reads it:
// band by band in the driver's order (the checks and RLE's scan once, out
// of the timing, unless `withCheck`).
void benchAnyDecode(benchmark::State& state, const std::vector<std::uint8_t>& file, bool withCheck) {
    SourceFile source;
    if (!sourceFromMemory(file.data(), std::uint32_t(file.size()), "bench.bmp", source, BmpReader::kAny).ok()) {
        state.SkipWithError("header refused");
        return;
    }
    const BandPlan plan = planBands(kSide, kSide, kBandBytes / sizeof(Pixel));
    Pixel* run = pictures().result;
    const LoopClock clock;
    for (auto _ : state) {
        if (withCheck) {
            SourceFile again;
            if (!sourceFromMemory(file.data(), std::uint32_t(file.size()), "bench.bmp", again, BmpReader::kAny).ok()) {
                state.SkipWithError("header refused");
                return;
            }
        }
        for (std::uint64_t k = 0; k < plan.bandCount; ++k) {
            const Band band = bandAt(plan, k);
            if (!readRect(source, band, nullptr, run + std::size_t(band.y0) * std::size_t(kSide)).ok()) {
                state.SkipWithError("read failed");
                return;
            }
        }
        benchmark::ClobberMemory();
    }
    setRates(state, clock, Size::kPicture);
}

void registerAnyBmp(const std::function<void(const std::string&, std::function<void(benchmark::State&)>)>& reg) {
    // Each row's file, made when the row first runs.
    struct Row {
        const char* name;
        std::function<std::vector<std::uint8_t>()> make;
        bool withCheck;
    };
    const std::vector<std::uint32_t> rgb565 = {0xF800, 0x07E0, 0x001F};
    const std::vector<std::uint32_t> r10g10b10a2 = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000};
    const std::vector<std::uint32_t> rgba = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    const std::vector<std::uint32_t> identity = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    const std::vector<Row> rows = {
        {"any/8", [] { return anyBmpBuffer(40, 8, 0, {}, 256, randomRows(8)); }, false},
        {"any/4", [] { return anyBmpBuffer(40, 4, 0, {}, 16, randomRows(4)); }, false},
        {"any/2", [] { return anyBmpBuffer(40, 2, 0, {}, 4, randomRows(2)); }, false},
        {"any/16/565", [rgb565] { return anyBmpBuffer(52, 16, 3, rgb565, 0, randomRows(16)); }, false},
        {"any/16/555", [] { return anyBmpBuffer(40, 16, 0, {}, 0, randomRows(16)); }, false},
        {"any/32/straight", [identity] { return anyBmpBuffer(124, 32, 3, identity, 0, randomRows(32)); }, false},
        {"any/32/rgba", [rgba] { return anyBmpBuffer(124, 32, 3, rgba, 0, randomRows(32)); }, false},
        {"any/32/1010102", [r10g10b10a2] { return anyBmpBuffer(124, 32, 3, r10g10b10a2, 0, randomRows(32)); }, false},
        {"any/rle8", [] { return anyBmpBuffer(40, 8, 1, {}, 256, rleStream(false, 0)); }, false},
        {"any/rle8/literal", [] { return anyBmpBuffer(40, 8, 1, {}, 256, rleStream(false, 4)); }, false},
        {"any/rle8/check", [] { return anyBmpBuffer(40, 8, 1, {}, 256, rleStream(false, 4)); }, true},
        {"any/rle8/topdown", [] { return anyBmpBuffer(40, 8, 1, {}, 256, rleStream(false, 4), true); }, false},
        {"any/rle4/literal", [] { return anyBmpBuffer(40, 4, 2, {}, 16, rleStream(true, 4)); }, false},
    };
    for (const Row& row : rows) {
        reg(row.name, [row](benchmark::State& s) { benchAnyDecode(s, row.make(), row.withCheck); });
    }
}

// The NUMBER every operator's NUMBER form is timed with: 16 takes the
// general step of every loop (no NUMBER that gives every pixel at once).
constexpr std::int32_t kNumber = 16;

void reg(const std::string& name, auto fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)->UseRealTime()->Unit(benchmark::kMicrosecond);
}

// The loops the program chooses, of every operator in each of its forms.
void registerChosenLoops(Size size) {
    for (const OpeDef& o : opeTable()) {
        const OpeLoops loops = bestLoops(o);
        if ((o.forms & kFormImage) != 0) {
            reg(nameOf(size, joined({"ope/", o.keyword, "/image"})),
                [loops, size](benchmark::State& s) { benchLoops(s, loops, true, kNumber, size); });
        }
        const std::string number = (o.forms & kFormNumber) != 0 ? joined({":", std::to_string(kNumber)}) : "";
        reg(nameOf(size, joined({"ope/", o.keyword, number})),
            [loops, size](benchmark::State& s) { benchLoops(s, loops, false, kNumber, size); });
    }
}

// Every form this CPU runs of every operator's loops and of the row
// decoders, each beside its plain form.
void registerForms(Size size) {
    for (const OpeDef& o : opeTable()) {
        const OpeForms forms = opeForms(o);
        for (const PathChoice<ImageLoop>& p : forms.image) {
            if (!cpuHasPath(p.path)) continue;
            const OpeLoops loops{p.form, nullptr};
            reg(nameOf(size, joined({"loop/", o.keyword, "/image/", cpuPathName(p.path)})),
                [loops, size](benchmark::State& s) { benchLoops(s, loops, true, kNumber, size); });
        }
        for (const PathChoice<NumberLoop>& p : forms.number) {
            if (!cpuHasPath(p.path)) continue;
            const OpeLoops loops{nullptr, p.form};
            reg(nameOf(size, joined({"loop/", o.keyword, "/", cpuPathName(p.path)})),
                [loops, size](benchmark::State& s) { benchLoops(s, loops, false, kNumber, size); });
        }
    }
    for (const PathChoice<Row24Decoder>& p : row24Paths()) {
        if (!cpuHasPath(p.path)) continue;
        reg(nameOf(size, joined({"decode/24/", cpuPathName(p.path)})),
            [p, size](benchmark::State& s) { benchRow24Form(s, p.form, size); });
    }
    for (const PathChoice<Row8Decoder>& p : row8Paths()) {
        if (!cpuHasPath(p.path)) continue;
        reg(nameOf(size, joined({"decode/8/", cpuPathName(p.path)})),
            [p, size](benchmark::State& s) { benchRow8Form(s, p.form, size); });
    }
}

void registerAll() {
    for (const Size size : {Size::kPicture, Size::kBand}) {
        reg(nameOf(size, "memcpy"), [size](benchmark::State& s) { benchMemcpy(s, size); });
        registerChosenLoops(size);
        registerForms(size);
        for (unsigned bits : {32u, 24u, 8u, 1u}) {
            reg(nameOf(size, joined({"decode/", std::to_string(bits)})),
                [bits, size](benchmark::State& s) { benchDecode(s, bits, size); });
        }
    }
    for (unsigned bits : {32u, 24u, 8u, 1u}) {
        reg(joined({"load_fresh/", std::to_string(bits)}), [bits](benchmark::State& s) { benchLoadFresh(s, bits); });
    }
    reg("alloc_touch", benchAllocTouch);
    reg("write", benchWrite);
    registerAnyBmp([](const std::string& name, std::function<void(benchmark::State&)> fn) { reg(name, fn); });
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    measureMemcpyRates();
    std::printf("memcpy of %zu bytes: %.2f GB/s, of %zu bytes: %.2f GB/s (x_memcpy = rate / this)\n", kImageBytes,
                memcpyRate(Size::kPicture) / 1e9, kBandBytes, memcpyRate(Size::kBand) / 1e9);
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
