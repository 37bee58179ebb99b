// Microbenchmarks of the pixel paths on 4096 x 4096 pictures.
//
// ope/ rows run every operator of the table over a whole picture as one
// stretch, through the loops the program chooses (applyOpe); loop/ rows run
// every CPU form of those loops; decode/ rows run the row decoders over
// every row of a file held in memory.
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
#include "whole_picture/whole_picture.h"
#include "bitmap/bmp_layout.h"
#include "bitmap/bmp_source.h"
#include "engine/band_driver.h"
#include "whole_picture/pixel_image.h"
#include "ops/ope.h"
#include "ops/ope_loops.h"

namespace {

constexpr std::int32_t kSide = 4096;
constexpr std::size_t kPixels = std::size_t(kSide) * kSide;
constexpr std::size_t kImageBytes = kPixels * sizeof(Pixel);

std::uint64_t gSeed = 0x243F6A8885A308D3u;
std::uint32_t nextRandom() {
    gSeed ^= gSeed >> 12;
    gSeed ^= gSeed << 25;
    gSeed ^= gSeed >> 27;
    return std::uint32_t((gSeed * 0x2545F4914F6CDD1Du) >> 32);
}

// Asks for transparent huge pages over the whole 2 MiB pages of a block
// that is not yet touched there, where the system has them on request.
// The library no longer does it for its picture-sized blocks (a run has
// none); the benchmark does it for its own, so that memcpy and the loops
// are not measured through a TLB miss every 4 KiB, and its figures stay
// comparable with those taken when the library gave that advice.
void adviseHugePages(void* block, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kHuge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

PixelImagePtr benchImage() {
    PixelImagePtr image = allocPixelImage(kSide, kSide);
    if (image) adviseHugePages(imagePixels(image.get()), kImageBytes);
    return image;
}

// Three images with every page already touched, so that a benchmark
// measures its pixel work and not the first touch of fresh memory.
struct Images {
    PixelImagePtr first = benchImage();
    PixelImagePtr second = benchImage();
    PixelImagePtr result = benchImage();
    Images() {
        Pixel* a = imagePixels(first.get());
        Pixel* b = imagePixels(second.get());
        for (std::size_t i = 0; i < kPixels; ++i) a[i] = nextRandom();
        for (std::size_t i = 0; i < kPixels; ++i) b[i] = nextRandom();
        std::memset(imagePixels(result.get()), 0xA5, kImageBytes);
    }
};

Images& images() {
    static Images im;
    return im;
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

double gMemcpyRate = 0;  // bytes per second

// The yardstick until the memcpy benchmark (which runs first) has its own
// figure: the median of a few copies, measured before the benchmarks.
double measureMemcpyRate() {
    Images& im = images();
    std::vector<double> rates;
    for (int i = 0; i < 9; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        std::memcpy(imagePixels(im.result.get()), imagePixels(im.first.get()), kImageBytes);
        benchmark::ClobberMemory();
        const std::chrono::duration<double> dt = std::chrono::steady_clock::now() - t0;
        rates.push_back(double(kImageBytes) / dt.count());
    }
    std::sort(rates.begin(), rates.end());
    return rates[rates.size() / 2];
}

// Times the loop of a benchmark by the wall clock, beside the library's
// own timing, so that the ratio to memcpy can be given as a plain number.
struct LoopClock {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    double seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

void setRates(benchmark::State& state, const LoopClock& clock, std::size_t bytesPerIteration) {
    const double bytes = double(bytesPerIteration) * double(state.iterations());
    state.SetBytesProcessed(std::int64_t(bytes));
    const double seconds = clock.seconds();
    if (seconds > 0) state.counters["x_memcpy"] = bytes / seconds / gMemcpyRate;
}

void benchMemcpy(benchmark::State& state) {
    Images& im = images();
    const LoopClock clock;
    for (auto _ : state) {
        std::memcpy(imagePixels(im.result.get()), imagePixels(im.first.get()), kImageBytes);
        benchmark::ClobberMemory();
    }
    const double seconds = clock.seconds();
    if (state.iterations() >= 10 && seconds > 0) gMemcpyRate = double(kImageBytes) * double(state.iterations()) / seconds;
    setRates(state, clock, kImageBytes);
}

// An operator over the whole picture, in the form the program chooses.
void benchOpe(benchmark::State& state, OpeCode code, bool imageForm, std::int32_t number) {
    Images& im = images();
    const LoopClock clock;
    for (auto _ : state) {
        applyOpe(im.result.get(), code, im.first.get(), imageForm ? im.second.get() : nullptr, number, kSide, kSide);
        benchmark::ClobberMemory();
    }
    setRates(state, clock, kImageBytes);
}

// One form of an operator's loops over a whole image.
void benchLoop(benchmark::State& state, OpeLoopPath path, bool imageForm, std::int32_t number) {
    Images& im = images();
    Pixel* out = imagePixels(im.result.get());
    const Pixel* a = imagePixels(im.first.get());
    const Pixel* b = imagePixels(im.second.get());
    const LoopClock clock;
    for (auto _ : state) {
        if (imageForm) {
            path.form.image(out, a, b, kPixels);
        } else {
            path.form.number(out, a, number, kPixels);
        }
        benchmark::ClobberMemory();
    }
    setRates(state, clock, kImageBytes);
}

// Decoding every row of a file in memory, through the layout and palette
// of its header check, into an image whose pages are already touched.
void benchDecode(benchmark::State& state, unsigned bits) {
    const std::vector<std::uint8_t> file = bmpBuffer(bits);
    SourceFile source;
    if (!sourceFromMemory(file.data(), std::uint32_t(file.size()), "bench.bmp", source).ok()) {
        state.SkipWithError("header refused");
        return;
    }
    const PixelRect whole{0, kSide, 0, kSide};
    const ByteSpan span = source.layout.spanOf(whole);
    Pixel* run = imagePixels(images().result.get());
    const LoopClock clock;
    for (auto _ : state) {
        source.layout.decodeSpan(file.data() + span.offset, span, whole, source.palette, run);
        benchmark::ClobberMemory();
    }
    setRates(state, clock, kImageBytes);
}

// One form of the 24-bit row decoder over every row of a file.
void benchRow24Path(benchmark::State& state, Row24Decoder decodeRow) {
    const std::vector<std::uint8_t> file = bmpBuffer(24);
    const std::size_t stride = (std::size_t(kSide) * 3 + 3) / 4 * 4;
    Pixel* run = imagePixels(images().result.get());
    const LoopClock clock;
    for (auto _ : state) {
        for (std::size_t y = 0; y < std::size_t(kSide); ++y) {
            decodeRow(file.data() + 54 + y * stride, run + y * std::size_t(kSide), std::size_t(kSide));
        }
        benchmark::ClobberMemory();
    }
    setRates(state, clock, kImageBytes);
}

// One 8-bit form over every row, with a full table of 256 entries.
void benchRow8Path(benchmark::State& state, Row8Decoder decodeRow) {
    const std::vector<std::uint8_t> file = bmpBuffer(8);
    BmpLayout layout;
    layout.bitCount = 8;
    layout.lutSize = 256;
    Palette palette;
    fillPalette(layout, file.data() + 54, palette);
    const std::size_t offBits = 54 + 4 * 256;
    Pixel* run = imagePixels(images().result.get());
    const LoopClock clock;
    for (auto _ : state) {
        for (std::size_t y = 0; y < std::size_t(kSide); ++y) {
            decodeRow(file.data() + offBits + y * std::size_t(kSide), std::size_t(kSide), palette,
                      run + y * std::size_t(kSide));
        }
        benchmark::ClobberMemory();
    }
    setRates(state, clock, kImageBytes);
}

// The whole-picture load from memory (loadBmpBuffer, kept for the tests and
// the fuzz target; a run streams instead): allocation of a fresh image
// without huge-page advice, its first touch and the decoding.
void benchLoadFresh(benchmark::State& state, unsigned bits) {
    const std::vector<std::uint8_t> file = bmpBuffer(bits);
    const LoopClock clock;
    for (auto _ : state) {
        std::int32_t w = 0;
        std::int32_t h = 0;
        PixelImagePtr image = loadBmpBuffer(file.data(), std::uint32_t(file.size()), w, h);
        if (!image) {
            state.SkipWithError("file refused");
            return;
        }
        benchmark::DoNotOptimize(image.get()[0][0]);
    }
    setRates(state, clock, kImageBytes);
}

// A fresh zero-filled image and the first write of every pixel: what a
// picture-sized block costs before any loop works on it (a run has none).
void benchAllocTouch(benchmark::State& state) {
    const LoopClock clock;
    for (auto _ : state) {
        PixelImagePtr image = allocPixelImage(kSide, kSide);
        Pixel* run = imagePixels(image.get());
        for (std::size_t i = 0; i < kPixels; ++i) run[i] = Pixel(i);
        benchmark::ClobberMemory();
    }
    setRates(state, clock, kImageBytes);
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

// The whole-picture writer: header and pixel run to a file (in /dev/shm
// where there is one, so that the figure is not the disk's).
void benchWrite(benchmark::State& state) {
    Images& im = images();
    const std::string path = joined({benchDir(), "/rastrel-bench-", std::to_string(getpid()), ".bmp"});
    const LoopClock clock;
    for (auto _ : state) {
        if (writeBmp32(path.c_str(), imagePixels(im.first.get()), kSide, kSide) != 0) {
            state.SkipWithError("write failed");
            break;
        }
    }
    std::remove(path.c_str());
    setRates(state, clock, kImageBytes);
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
    Pixel* run = imagePixels(images().result.get());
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
    setRates(state, clock, kImageBytes);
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

// The NUMBER every operator's NUMBER form is timed with: no loop's speed
// depends on it.
constexpr std::int32_t kNumber = 16;

void registerAll() {
    auto reg = [](const std::string& name, auto fn) {
        benchmark::RegisterBenchmark(name.c_str(), fn)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    reg("memcpy", benchMemcpy);
    for (const OpeDef& o : opeTable()) {
        const bool numberForm = (o.forms & kFormNumber) != 0;
        const bool imageForm = (o.forms & kFormImage) != 0;
        const std::string number = numberForm ? joined({":", std::to_string(kNumber)}) : std::string();
        const OpeCode code = o.code;
        reg(joined({"ope/", o.keyword, number}), [code](benchmark::State& s) { benchOpe(s, code, false, kNumber); });
        if (imageForm) {
            reg(joined({"ope/", o.keyword, "/image"}), [code](benchmark::State& s) { benchOpe(s, code, true, kNumber); });
        }
        for (const OpeLoopPath& p : opePaths(o)) {
            if (!cpuHasPath(p.path)) continue;
            reg(joined({"loop/", o.keyword, "/", cpuPathName(p.path)}),
                [p](benchmark::State& s) { benchLoop(s, p, false, kNumber); });
            if (p.form.image != nullptr && imageForm) {
                reg(joined({"loop/", o.keyword, "/image/", cpuPathName(p.path)}),
                    [p](benchmark::State& s) { benchLoop(s, p, true, kNumber); });
            }
        }
    }
    for (unsigned bits : {32u, 24u, 8u, 1u}) {
        reg(joined({"decode/", std::to_string(bits)}), [bits](benchmark::State& s) { benchDecode(s, bits); });
    }
    for (const PathChoice<Row24Decoder>& p : row24Paths()) {
        if (!cpuHasPath(p.path)) continue;
        reg(joined({"decode/24/", cpuPathName(p.path)}), [p](benchmark::State& s) { benchRow24Path(s, p.form); });
    }
    for (const PathChoice<Row8Decoder>& p : row8Paths()) {
        if (!cpuHasPath(p.path)) continue;
        reg(joined({"decode/8/", cpuPathName(p.path)}), [p](benchmark::State& s) { benchRow8Path(s, p.form); });
    }
    for (unsigned bits : {32u, 24u, 8u, 1u}) {
        reg(joined({"load_fresh/", std::to_string(bits)}), [bits](benchmark::State& s) { benchLoadFresh(s, bits); });
    }
    reg("alloc_touch", benchAllocTouch);
    reg("write", benchWrite);
    registerAnyBmp([&reg](const std::string& name, std::function<void(benchmark::State&)> fn) { reg(name, fn); });
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    gMemcpyRate = measureMemcpyRate();
    std::printf("memcpy of %zu bytes: %.2f GB/s (x_memcpy = rate / this)\n", kImageBytes, gMemcpyRate / 1e9);
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
