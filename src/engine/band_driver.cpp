#include "engine/band_driver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/pixel_bytes.h"
#include "platform/thread.h"

namespace {

// How long a worker waits busy for its slot before it sleeps.
constexpr std::chrono::microseconds kWorkerSpin{200};

}  // namespace

BandJob makeBandJob(const OpeDef& ope, const SourceFile& first, const SourceFile* second, std::int32_t number) {
    // A source read in file order (an RLE stream) has its bands read one
    // after another.
    const bool inFileOrder =
        (ope.readsSource && readsInFileOrder(first)) || (second != nullptr && readsInFileOrder(*second));
    return BandJob{ope, first, second, bestLoops(ope), number, inFileOrder};
}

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

unsigned bandThreads(const BandJob& job, unsigned wanted) {
    // A job read in file order is made on the calling thread alone.
    return job.inFileOrder ? 1 : std::clamp(wanted, 1u, kMaxBandThreads);
}

bool BandBuffers::allocate(const BandJob& job, const BandPlan& plan, unsigned wanted) {
    threads = bandThreads(job, wanted);
    workers = threads == 1 ? 1 : threads - 1;
    // The ring is the written run's, which starts no more workers than
    // writtenThreads allows, however many a fill would.
    const unsigned writers = threads == 1 ? 1 : writtenThreads(threads) - 1;
    // The writer reads each slot out of the worker's cache; a worker that
    // fills a slot again while the writer's cache still holds its lines
    // takes them back line by line, band after band. With one or two
    // workers two slots each come round too soon: the ring holds 8 bands,
    // but no more than an eighth of the bands (a small picture's run is
    // over before more slots pay for their first touch).
    const std::uint64_t ring = std::min<std::uint64_t>(8, std::max<std::uint64_t>(2 * writers, plan.bandCount / 8));
    slots = threads == 1 ? 1 : writers >= 3 ? 2 * writers : unsigned(ring);
    const std::uint64_t outBytes = std::uint64_t(plan.bandPixels) * sizeof(Pixel);
    // Every worker has its inputs, and so has the calling thread, which
    // computes a band itself while the one it is to write next is not ready.
    const unsigned inputSets = threads == 1 ? 1 : threads;
    for (unsigned w = 0; w < inputSets; ++w) {
        Inputs& in = inputs[w];
        const std::uint64_t firstRoom = job.ope.readsSource ? readRoom(job.first, plan.rowsPerBand, plan.piecePixels) : 0;
        if (firstRoom != 0) {
            in.bytes[0] = allocBytes(firstRoom);
            if (!in.bytes[0]) return false;
        }
        if (job.second != nullptr) {
            const std::uint64_t secondRoom = readRoom(*job.second, plan.rowsPerBand, plan.piecePixels);
            if (secondRoom != 0) {
                in.bytes[1] = allocBytes(secondRoom);
                if (!in.bytes[1]) return false;
            }
            in.scratch = allocBytes(outBytes);
            if (!in.scratch) return false;
        }
    }
    // A fill computes each thread's bands into a slot of the thread's own.
    const unsigned slotBuffers = std::max(slots, threads);
    for (unsigned s = 0; s < slotBuffers; ++s) {
        slotPixels[s] = allocBytes(outBytes);
        if (!slotPixels[s]) return false;
    }
    return true;
}

// One run of the driver: the state its threads share.
class BandRun {
public:
    BandRun(const BandJob& job, const BandPlan& plan, BandBuffers& buffers, BandWriter write, void* context)
        : job_(job), plan_(plan), buffers_(buffers), write_(write), context_(context) {}

    Status run();

private:
    static constexpr std::uint64_t kNone = ~std::uint64_t(0);

    struct Slot {
        std::uint64_t readyBand = kNone;  // the band this slot holds, once computed
        // The band that may be computed into it next: changed under the
        // mutex, read without it while a worker waits busy.
        std::atomic<std::uint64_t> freeFor{0};
        Status fault;
        // The workers that wait for this slot (the one whose band comes
        // next, and rarely one more, a round ahead), woken only when it is
        // free: a wake-up costs the writer, which sets the pace of the run.
        std::condition_variable freed;
        unsigned waiters = 0;
    };

    Status compute(std::uint64_t k, BandBuffers::Inputs& in, Pixel* out) const {
        return computeBand(job_, plan_, k, in, out);
    }
    void computeIntoSlot(std::unique_lock<std::mutex>& lock, std::uint64_t k, BandBuffers::Inputs& in);
    Status writeBand(std::uint64_t k, const Pixel* out) const;
    Status runAlone();
    Status runWithWorkers();
    void work(unsigned w);
    static void workerMain(void* arg);

    const BandJob& job_;
    const BandPlan& plan_;
    BandBuffers& buffers_;
    BandWriter write_;
    void* context_;

    std::mutex mutex_;
    std::condition_variable writerWake_;
    std::uint64_t nextBand_ = 0;
    std::atomic<bool> stop_{false};
    Slot slots_[2 * kMaxBandThreads];

    struct WorkerArg {
        BandRun* run;
        unsigned index;
    };
    WorkerArg args_[kMaxBandThreads];
};

Status computeBand(const BandJob& job, const BandPlan& plan, std::uint64_t k, BandBuffers::Inputs& in, Pixel* out) {
    const Band band = bandAt(plan, k);
    const std::size_t n = std::size_t(band.rows) * std::size_t(band.count);
    if (job.ope.readsSource) {
        if (const Status read = readRect(job.first, band, in.bytes[0].get(), out); !read.ok()) return read;
    }
    Pixel* second = nullptr;
    if (job.second != nullptr) {
        second = pixelsOf(in.scratch);
        if (const Status read = readRect(*job.second, band, in.bytes[1].get(), second); !read.ok()) return read;
    }
    applyLoops(job.loops, out, out, second, job.number, n);
    // The band is written or stored as it is: its pixels become their file
    // bytes here, in the thread that computed them.
    pixelsToFileOrder(out, n);
    return okStatus();
}

// Band k, whose slot is free, computed outside the lock and recorded in
// its slot under it.
void BandRun::computeIntoSlot(std::unique_lock<std::mutex>& lock, std::uint64_t k, BandBuffers::Inputs& in) {
    Slot& slot = slots_[k % buffers_.slots];
    lock.unlock();
    const Status fault = compute(k, in, pixelsOf(buffers_.slotPixels[k % buffers_.slots]));
    lock.lock();
    slot.fault = fault;
    slot.readyBand = k;
}

Status BandRun::writeBand(std::uint64_t k, const Pixel* out) const {
    const Band band = bandAt(plan_, k);
    return write_(context_, out, std::size_t(band.rows) * std::size_t(band.count) * sizeof(Pixel));
}

Status BandRun::runAlone() {
    Pixel* out = pixelsOf(buffers_.slotPixels[0]);
    for (std::uint64_t k = 0; k < plan_.bandCount; ++k) {
        Status fault = compute(k, buffers_.inputs[0], out);
        if (fault.ok()) fault = writeBand(k, out);
        if (!fault.ok()) return fault;
    }
    return okStatus();
}

// A worker takes the bands in order; band k goes into slot k mod slots,
// once the writer has written the band that slot held before.
void BandRun::work(unsigned w) {
    BandBuffers::Inputs& in = buffers_.inputs[w];
    const std::uint64_t slots = buffers_.slots;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_ && nextBand_ < plan_.bandCount) {
        const std::uint64_t k = nextBand_++;
        Slot& slot = slots_[k % slots];
        if (slot.freeFor != k) {
            // The slot frees within a few band writes: waiting busy that
            // long spares the writer, which sets the pace of the run, the
            // system call that wakes a sleeping worker.
            lock.unlock();
            const auto until = std::chrono::steady_clock::now() + kWorkerSpin;
            while (!stop_ && slot.freeFor != k && std::chrono::steady_clock::now() < until) {
                for (int i = 0; i < 16; ++i) cpuRelax();
            }
            lock.lock();
        }
        while (!stop_ && slot.freeFor != k) {
            ++slot.waiters;
            slot.freed.wait(lock);
            --slot.waiters;
        }
        if (stop_) break;
        computeIntoSlot(lock, k, in);
        writerWake_.notify_one();
    }
}

void BandRun::workerMain(void* arg) {
    const WorkerArg* a = static_cast<const WorkerArg*>(arg);
    a->run->work(a->index);
}

// The calling thread writes band after band as the workers finish them.
Status BandRun::runWithWorkers() {
    const std::uint64_t slots = buffers_.slots;
    Status fault;
    for (std::uint64_t k = 0; k < plan_.bandCount && fault.ok(); ++k) {
        Slot& slot = slots_[k % slots];
        {
            std::unique_lock<std::mutex> lock(mutex_);
            while (slot.readyBand != k) {
                // Rather than wait, the writer computes the next band no
                // worker has taken, if its slot is free: where the workers
                // set the pace, that is one more of them.
                const std::uint64_t j = nextBand_;
                if (j < plan_.bandCount && slots_[j % slots].freeFor == j) {
                    nextBand_ = j + 1;
                    computeIntoSlot(lock, j, buffers_.inputs[buffers_.workers]);
                    continue;
                }
                writerWake_.wait(lock);
            }
            fault = slot.fault;
        }
        if (fault.ok()) fault = writeBand(k, pixelsOf(buffers_.slotPixels[k % slots]));
        std::lock_guard<std::mutex> lock(mutex_);
        slot.readyBand = kNone;
        slot.freeFor = k + slots;
        if (slot.waiters != 0) slot.freed.notify_all();
    }
    return fault;
}

Status BandRun::run() {
    // A job in file order has one thread (bandThreads).
    if (buffers_.threads <= 1 || plan_.bandCount < 2) return runAlone();
    for (unsigned s = 0; s < buffers_.slots; ++s) slots_[s].freeFor = s;

    // Workers never take the signals a run may be stopped with
    // (platform/thread.h): the calling thread alone handles them.
    Thread threads[kMaxBandThreads];
    unsigned started = 0;
    // The calling thread's inputs stay the last set.
    const unsigned workers = writtenThreads(buffers_.threads) - 1;
    for (unsigned w = 0; w < workers; ++w) {
        args_[w] = WorkerArg{this, w};
        // A thread that cannot start is no error: the run goes on with those it has.
        if (threads[started].start(workerMain, &args_[w]).ok()) ++started;
    }
    if (started == 0) return runAlone();

    const Status fault = runWithWorkers();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        for (unsigned s = 0; s < buffers_.slots; ++s) slots_[s].freed.notify_all();
    }
    for (unsigned t = 0; t < started; ++t) threads[t].join();
    return fault;
}

Status runBands(const BandJob& job, const BandPlan& plan, BandBuffers& buffers, BandWriter write,
                   void* context) {
    BandRun run(job, plan, buffers, write, context);
    return run.run();
}
