#include "engine/band_driver.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "bitmap/bmp_decode.h"
#include "engine/interrupt.h"

namespace {

// Where a band's pixels lie in one source: the bytes from `offset` on,
// and within them file row `firstFileRow` first.
struct BandSpan {
    std::uint64_t offset = 0;
    std::size_t bytes = 0;
    std::uint64_t firstFileRow = 0;
};

// The rows of a band lie one after another in the file, in either order;
// the span runs from the first pixel byte of the lowest file row to the
// last pixel byte of the highest, so a last row without its padding is
// never read past.
BandSpan spanOf(const BmpLayout& layout, const Band& band) {
    const std::uint64_t a = layout.fileRowOf(band.y0);
    const std::uint64_t b = layout.fileRowOf(band.y0 + band.rows - 1);
    const std::uint64_t low = std::min(a, b);
    const std::uint64_t high = std::max(a, b);
    BandSpan span;
    span.firstFileRow = low;
    span.offset = layout.offBits + low * layout.stride + layout.pixelByte(std::uint64_t(band.x0));
    const std::uint64_t end =
        layout.offBits + high * layout.stride + layout.pixelEnd(std::uint64_t(band.x0) + std::uint64_t(band.count));
    span.bytes = std::size_t(end - span.offset);
    return span;
}

// The most bytes of one source that any band of the plan spans.
std::size_t largestSpan(const BmpLayout& layout, const BandPlan& plan) {
    if (plan.piecesPerRow > 1) return std::size_t(layout.pixelEnd(std::uint64_t(plan.piecePixels)) + 1);
    return std::size_t((std::uint64_t(plan.rowsPerBand) - 1) * layout.stride +
                       layout.pixelEnd(std::uint64_t(plan.width)));
}

// Reads and decodes one band of a source into rows of band.count pixels.
bool decodeBand(const SourceFile& source, const Band& band, std::uint8_t* into, Pixel* out) {
    const BmpLayout& layout = source.layout;
    const BandSpan span = spanOf(layout, band);
    const std::uint8_t* bytes = readSourceBytes(source, span.offset, span.bytes, into);
    if (bytes == nullptr) return false;
    const RowDecoder decode = findDecoder(layout.bitCount);
    const unsigned phase = layout.bitCount == 1 ? unsigned(band.x0 % 8) : 0;
    for (std::int32_t r = 0; r < band.rows; ++r) {
        const std::uint64_t fileRow = layout.fileRowOf(band.y0 + r);
        decode(bytes + (fileRow - span.firstFileRow) * layout.stride, phase, std::size_t(band.count), source.palette,
               out + std::size_t(r) * std::size_t(band.count));
    }
    return true;
}

Pixel* pixelsOf(const FileBuffer& block) { return reinterpret_cast<Pixel*>(block.get()); }

FileBuffer allocBlock(std::size_t bytes) {
    return FileBuffer(static_cast<std::uint8_t*>(std::malloc(bytes == 0 ? 1 : bytes)));
}

}  // namespace

BandPlan planBands(std::int32_t width, std::int32_t height, std::size_t bandPixels) {
    BandPlan plan;
    plan.width = width;
    plan.height = height;
    bandPixels = std::max<std::size_t>(bandPixels, 1);
    if (std::size_t(width) <= bandPixels) {
        plan.rowsPerBand = std::int32_t(std::min<std::size_t>(bandPixels / std::size_t(width), std::size_t(height)));
        plan.piecesPerRow = 1;
        plan.piecePixels = width;
        plan.bandCount = (std::uint64_t(height) + std::uint64_t(plan.rowsPerBand) - 1) / std::uint64_t(plan.rowsPerBand);
        plan.bandPixels = std::size_t(plan.rowsPerBand) * std::size_t(width);
    } else {
        plan.rowsPerBand = 1;
        plan.piecePixels = std::int32_t(bandPixels);
        plan.piecesPerRow = std::int32_t((std::size_t(width) + bandPixels - 1) / bandPixels);
        plan.bandCount = std::uint64_t(height) * std::uint64_t(plan.piecesPerRow);
        plan.bandPixels = bandPixels;
    }
    return plan;
}

Band bandAt(const BandPlan& plan, std::uint64_t k) {
    Band band;
    if (plan.piecesPerRow == 1) {
        band.y0 = std::int32_t(k * std::uint64_t(plan.rowsPerBand));
        band.rows = std::min(plan.rowsPerBand, plan.height - band.y0);
        band.x0 = 0;
        band.count = plan.width;
    } else {
        band.y0 = std::int32_t(k / std::uint64_t(plan.piecesPerRow));
        band.rows = 1;
        band.x0 = std::int32_t(k % std::uint64_t(plan.piecesPerRow)) * plan.piecePixels;
        band.count = std::min(plan.piecePixels, plan.width - band.x0);
    }
    return band;
}

bool BandBuffers::allocate(const BandJob& job, const BandPlan& plan, unsigned threads) {
    threads_ = std::clamp(threads, 1u, kMaxBandThreads);
    workers_ = threads_ == 1 ? 1 : threads_ - 1;
    slots_ = threads_ == 1 ? 1 : 2 * workers_;
    const std::size_t outBytes = plan.bandPixels * sizeof(Pixel);
    for (unsigned w = 0; w < workers_; ++w) {
        Inputs& in = inputs_[w];
        // A source already held in memory (a pipe) is read from there.
        if (job.readsFirst && job.first->bytes == nullptr) {
            in.bytes[0] = allocBlock(largestSpan(job.first->layout, plan));
            if (!in.bytes[0]) return false;
        }
        if (job.second != nullptr) {
            if (job.second->bytes == nullptr) {
                in.bytes[1] = allocBlock(largestSpan(job.second->layout, plan));
                if (!in.bytes[1]) return false;
            }
            in.scratch = allocBlock(outBytes);
            if (!in.scratch) return false;
        }
    }
    for (unsigned s = 0; s < slots_; ++s) {
        slots_out_[s] = allocBlock(outBytes);
        if (!slots_out_[s]) return false;
    }
    return true;
}

// One run of the driver: the state its threads share.
class BandRun {
public:
    BandRun(const BandJob& job, const BandPlan& plan, BandBuffers& buffers, BandWriter write, void* context)
        : job_(job), plan_(plan), buffers_(buffers), write_(write), context_(context) {}

    BandFault run();

private:
    static constexpr std::uint64_t kNone = ~std::uint64_t(0);

    struct Slot {
        std::uint64_t readyBand = kNone;  // the band this slot holds, once computed
        std::uint64_t freeFor = 0;        // the band that may be computed into it next
        BandFault fault;
        // The workers that wait for this slot (the one whose band comes
        // next, and rarely one more, a round ahead), woken only when it is
        // free: a wake-up costs the writer, which sets the pace of the run.
        std::condition_variable freed;
        unsigned waiters = 0;
    };

    BandFault compute(std::uint64_t k, BandBuffers::Inputs& in, Pixel* out) const;
    BandFault writeBand(std::uint64_t k, const Pixel* out) const;
    BandFault runAlone();
    BandFault runWithWorkers();
    void work(unsigned w);
    static void* workerMain(void* arg);

    const BandJob& job_;
    const BandPlan& plan_;
    BandBuffers& buffers_;
    BandWriter write_;
    void* context_;

    std::mutex mutex_;
    std::condition_variable writerWake_;
    std::uint64_t nextBand_ = 0;
    bool stop_ = false;
    Slot slots_[2 * kMaxBandThreads];

    struct WorkerArg {
        BandRun* run;
        unsigned index;
    };
    WorkerArg args_[kMaxBandThreads];
};

BandFault BandRun::compute(std::uint64_t k, BandBuffers::Inputs& in, Pixel* out) const {
    const Band band = bandAt(plan_, k);
    const std::size_t n = std::size_t(band.rows) * std::size_t(band.count);
    BandFault fault;
    if (job_.runs == nullptr) {
        std::memset(out, 0, n * sizeof(Pixel));
        return fault;
    }
    if (job_.readsFirst && !decodeBand(*job_.first, band, in.bytes[0].get(), out)) {
        fault.kind = kReadFault;
        fault.source = 0;
        return fault;
    }
    Pixel* second = nullptr;
    if (job_.second != nullptr) {
        second = pixelsOf(in.scratch);
        if (!decodeBand(*job_.second, band, in.bytes[1].get(), second)) {
            fault.kind = kReadFault;
            fault.source = 1;
            return fault;
        }
    }
    applyRuns(*job_.runs, out, out, second, job_.number, n);
    return fault;
}

BandFault BandRun::writeBand(std::uint64_t k, const Pixel* out) const {
    const Band band = bandAt(plan_, k);
    BandFault fault;
    if (!write_(context_, out, std::size_t(band.rows) * std::size_t(band.count) * sizeof(Pixel))) {
        fault.kind = kWriteFault;
    }
    return fault;
}

BandFault BandRun::runAlone() {
    Pixel* out = pixelsOf(buffers_.slots_out_[0]);
    for (std::uint64_t k = 0; k < plan_.bandCount; ++k) {
        BandFault fault = compute(k, buffers_.inputs_[0], out);
        if (fault.kind == kNoFault) fault = writeBand(k, out);
        if (fault.kind != kNoFault) return fault;
    }
    return BandFault{};
}

// A worker takes the bands in order; band k goes into slot k mod slots,
// once the writer has written the band that slot held before.
void BandRun::work(unsigned w) {
    BandBuffers::Inputs& in = buffers_.inputs_[w];
    const std::uint64_t slots = buffers_.slots_;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_ && nextBand_ < plan_.bandCount) {
        const std::uint64_t k = nextBand_++;
        Slot& slot = slots_[k % slots];
        while (!stop_ && slot.freeFor != k) {
            ++slot.waiters;
            slot.freed.wait(lock);
            --slot.waiters;
        }
        if (stop_) break;
        lock.unlock();
        Pixel* out = pixelsOf(buffers_.slots_out_[k % slots]);
        const BandFault fault = compute(k, in, out);
        lock.lock();
        slot.fault = fault;
        slot.readyBand = k;
        writerWake_.notify_one();
    }
}

void* BandRun::workerMain(void* arg) {
    const WorkerArg* a = static_cast<const WorkerArg*>(arg);
    a->run->work(a->index);
    return nullptr;
}

// The calling thread writes band after band as the workers finish them.
BandFault BandRun::runWithWorkers() {
    const std::uint64_t slots = buffers_.slots_;
    BandFault fault;
    for (std::uint64_t k = 0; k < plan_.bandCount && fault.kind == kNoFault; ++k) {
        Slot& slot = slots_[k % slots];
        {
            std::unique_lock<std::mutex> lock(mutex_);
            writerWake_.wait(lock, [&] { return slot.readyBand == k; });
            fault = slot.fault;
        }
        if (fault.kind == kNoFault) fault = writeBand(k, pixelsOf(buffers_.slots_out_[k % slots]));
        std::lock_guard<std::mutex> lock(mutex_);
        slot.readyBand = kNone;
        slot.freeFor = k + slots;
        if (slot.waiters != 0) slot.freed.notify_all();
    }
    return fault;
}

BandFault BandRun::run() {
    if (buffers_.threads_ <= 1 || plan_.bandCount < 2) return runAlone();
    for (unsigned s = 0; s < buffers_.slots_; ++s) slots_[s].freeFor = s;

    // Workers never take the signals a run may be stopped with: the calling
    // thread alone handles them.
    pthread_t threads[kMaxBandThreads];
    unsigned started = 0;
    {
        const InterruptBlock block;  // inherited by every worker
        for (unsigned w = 0; w < buffers_.workers_; ++w) {
            args_[w] = WorkerArg{this, w};
            // A thread that cannot start is no error: the run goes on with those it has.
            if (pthread_create(&threads[started], nullptr, workerMain, &args_[w]) == 0) ++started;
        }
    }
    if (started == 0) return runAlone();

    const BandFault fault = runWithWorkers();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        for (unsigned s = 0; s < buffers_.slots_; ++s) slots_[s].freed.notify_all();
    }
    for (unsigned t = 0; t < started; ++t) pthread_join(threads[t], nullptr);
    return fault;
}

BandFault runBands(const BandJob& job, const BandPlan& plan, BandBuffers& buffers, BandWriter write,
                   void* context) {
    BandRun run(job, plan, buffers, write, context);
    return run.run();
}
