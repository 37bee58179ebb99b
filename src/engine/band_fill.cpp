// The band driver's second way: every thread fills windows of the result
// file through mappings of them (band_driver.h's fillBands).
#include <algorithm>
#include <atomic>
#include <mutex>

#include "engine/band_driver.h"
#include "platform/thread.h"

namespace {

// One fill: the state its threads share.
class BandFill {
public:
    BandFill(const BandJob& job, const BandPlan& plan, BandBuffers& buffers, const FillTarget& target)
        : job_(job), plan_(plan), buffers_(buffers), target_(target) {
        total_ = bandStart(plan.bandCount);
        windowCount_ = (total_ + target.windowBytes - 1) / target.windowBytes;
    }

    Status run(bool& filled);

private:
    static constexpr std::uint64_t kNone = ~std::uint64_t(0);

    // The byte of the file where band k starts; k = bandCount gives the
    // result's end.
    std::uint64_t bandStart(std::uint64_t k) const {
        std::uint64_t pixels;
        if (plan_.piecesPerRow == 1) {
            // The last band may hold fewer rows than the others.
            const std::uint64_t rows = std::min(k * std::uint64_t(plan_.rowsPerBand), std::uint64_t(plan_.height));
            pixels = rows * std::uint64_t(plan_.width);
        } else {
            const std::uint64_t pieces = std::uint64_t(plan_.piecesPerRow);
            pixels = k / pieces * std::uint64_t(plan_.width) + k % pieces * std::uint64_t(plan_.piecePixels);
        }
        return target_.headerBytes + pixels * sizeof(Pixel);
    }

    // The first band that starts at `byte` or later (bandCount for none).
    std::uint64_t firstBandFrom(std::uint64_t byte) const {
        std::uint64_t lo = 0;
        std::uint64_t hi = plan_.bandCount;
        while (lo < hi) {
            const std::uint64_t mid = lo + (hi - lo) / 2;
            if (bandStart(mid) < byte) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        return lo;
    }

    // Window j is the file's bytes from j windowBytes on, up to the next
    // window or the result's end: mapped alone, so that no page of the
    // file is mapped by two threads at once (a huge page shared so costs
    // ext4 more than the band it would spare). A band that crosses from
    // one window into the next is made by both threads, each storing its
    // own part of it.
    std::uint64_t windowStart(std::uint64_t j) const { return j * target_.windowBytes; }
    std::uint64_t windowEnd(std::uint64_t j) const { return std::min(total_, (j + 1) * target_.windowBytes); }
    // The first band with a byte in window j, and the band after its last.
    std::uint64_t firstBandOf(std::uint64_t j) const {
        if (j == 0) return 0;
        const std::uint64_t from = firstBandFrom(windowStart(j));
        return from != 0 && bandStart(from) != windowStart(j) ? from - 1 : from;
    }
    std::uint64_t endBandOf(std::uint64_t j) const { return firstBandFrom(windowEnd(j)); }

    void note(std::uint64_t band, const Status& fault);
    void fillWindow(std::uint64_t j, MappedWindow& window, unsigned t);
    void work(unsigned t);
    static void workerMain(void* arg);

    const BandJob& job_;
    const BandPlan& plan_;
    BandBuffers& buffers_;
    const FillTarget& target_;
    std::uint64_t total_ = 0;
    std::uint64_t windowCount_ = 0;

    std::atomic<std::uint64_t> nextWindow_{1};
    // The lowest band a fault was found in: no band from it on is made.
    std::atomic<std::uint64_t> stopBand_{kNone};
    std::mutex faultMutex_;
    Status fault_;

    struct WorkerArg {
        BandFill* fill;
        unsigned index;
    };
    WorkerArg args_[kMaxBandThreads];
};

// Keeps the fault of the lowest band, as a writer in file order would
// have met it first; a band after it is not made any more.
void BandFill::note(std::uint64_t band, const Status& fault) {
    std::lock_guard<std::mutex> lock(faultMutex_);
    if (band >= stopBand_.load(std::memory_order_relaxed)) return;
    stopBand_.store(band, std::memory_order_relaxed);
    fault_ = fault;
}

// Window j, mapped (or mapped here), filled on thread t and unmapped.
void BandFill::fillWindow(std::uint64_t j, MappedWindow& window, unsigned t) {
    const std::uint64_t first = firstBandOf(j);
    const std::uint64_t end = endBandOf(j);
    if (first >= stopBand_.load(std::memory_order_relaxed)) return;
    const std::uint64_t start = windowStart(j);
    const std::uint64_t stop = windowEnd(j);
    if (!window.mapped()) {
        if (const Status mapped = window.map(target_.file, start, std::size_t(stop - start)); !mapped.ok()) {
            note(first, mapped);
            return;
        }
    }
    if (j == 0) {
        if (const Status stored = window.store(0, target_.header, target_.headerBytes); !stored.ok()) {
            note(0, stored);
            (void)window.unmap();
            return;
        }
    }
    // The calling thread's inputs follow the workers'; with one thread they are the only ones.
    BandBuffers::Inputs& in = buffers_.inputs[t];
    Pixel* out = pixelsOf(buffers_.slotPixels[t]);
    for (std::uint64_t k = first; k < end && k < stopBand_.load(std::memory_order_relaxed); ++k) {
        Status fault = computeBand(job_, plan_, k, in, out);
        if (fault.ok()) {
            // The part of the band that lies in this window.
            const std::uint64_t from = std::max(bandStart(k), start);
            const std::uint64_t to = std::min(bandStart(k + 1), stop);
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(out) + (from - bandStart(k));
            fault = window.store(std::size_t(from - start), bytes, std::size_t(to - from));
        }
        if (!fault.ok()) {
            note(k, fault);
            break;
        }
    }
    // No window's pages are started for the disk here (sync_file_range):
    // a replacement's final sync waits for them all the same, and where the
    // disk was busy the starts held the fill up (docs/benchmarks.md).
    if (const Status unmapped = window.unmap(); !unmapped.ok()) note(first, unmapped);
}

void BandFill::work(unsigned t) {
    MappedWindow window;
    for (std::uint64_t j = nextWindow_++; j < windowCount_; j = nextWindow_++) {
        // Later windows hold later bands: none of them is made after a fault.
        if (firstBandOf(j) >= stopBand_.load(std::memory_order_relaxed)) break;
        fillWindow(j, window, t);
    }
}

void BandFill::workerMain(void* arg) {
    const WorkerArg* a = static_cast<const WorkerArg*>(arg);
    a->fill->work(a->index);
}

Status BandFill::run(bool& filled) {
    filled = false;
    // The first window is mapped before anything is done to the file: a
    // file that cannot be mapped (some file systems have no shared
    // mappings) is written instead, as it always was.
    MappedWindow first;
    if (!first.map(target_.file, 0, std::size_t(windowEnd(0))).ok()) return okStatus();
    filled = true;
    if (const Status sized = sizeForFill(target_.file, total_); !sized.ok()) return sized;

    // The calling thread is the last of the threads (one alone for a job
    // in file order: bandThreads); with one thread, the only one.
    const unsigned threads = std::max(buffers_.threads, 1u);
    const unsigned self = threads - 1;
    // Workers never take the signals a run may be stopped with
    // (platform/thread.h): the calling thread alone handles them.
    Thread workers[kMaxBandThreads];
    for (unsigned w = 0; w + 1 < threads && windowCount_ > 1; ++w) {
        args_[w] = WorkerArg{this, w};
        // A thread that cannot start is no error: the fill goes on with those it has.
        (void)workers[w].start(workerMain, &args_[w]);
    }
    fillWindow(0, first, self);
    work(self);
    for (unsigned w = 0; w + 1 < threads; ++w) workers[w].join();

    if (stopBand_.load() != kNone) return fault_;
    // Another program may have cut the file after the last store.
    std::uint64_t size = 0;
    if (const Status sized = sizeOfFile(target_.file, size); !sized.ok()) return sized;
    return size == total_ ? okStatus() : fail(StatusKind::kWriteError);
}

}  // namespace

bool runFills(const BandJob& job, unsigned threads, std::uint64_t resultBytes, bool replacesOnDisk) {
    return fillsThroughMappings() && threads >= kMinFillThreads && !job.inFileOrder &&
           resultBytes >= kMinFilledResult && !replacesOnDisk;
}

RunWay runWayOf(const BandJob& job, unsigned threads, std::uint64_t resultBytes, const ResultFile& result) {
    if (result.mayBeFilled() && runFills(job, threads, resultBytes, result.replacesOnDisk())) return {true, threads};
    return {false, writtenThreads(threads)};
}

Status fillBands(const BandJob& job, const BandPlan& plan, BandBuffers& buffers, const FillTarget& target, bool& filled) {
    BandFill fill(job, plan, buffers, target);
    return fill.run(filled);
}
