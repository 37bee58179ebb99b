// A stand-in for platform/durability.h, linked into the seam tests in the
// place of the system's own: each sync asked for is recorded with what
// the file system shows at that moment, and a test may make one fail.
// Nothing is synced for real: the tests need the order and the answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/bmp_bytes.h"

enum class SyncCall { kData, kDirectory };

// The system's code a failed sync gives here: one no system gives for a
// sync, so that a status that holds it got it from the stand-in.
constexpr std::int32_t kFailedSyncCode = 4242;

// One sync as the engine asked for it.
struct SyncSeen {
    SyncCall call = SyncCall::kData;
    long long fileSize = -1;  // kData: the size of the file it was asked of
    Bytes atName;             // what the destination's name held then (empty: nothing)
};

// What the stand-in records and answers; reset by each case.
struct SyncWatch {
    std::string destination;  // the name whose bytes each sync notes
    bool failData = false;    // syncData gives kWriteError with kFailedSyncCode
    bool failDirectory = false;
    std::vector<SyncSeen> seen;
};

SyncWatch& syncWatch();
