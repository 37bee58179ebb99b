// The row decoders' forms where the processor has no vector forms: the
// plain ones alone.
#include "bitmap/bmp_decode.h"

namespace {

constexpr PathChoice<Row24Decoder> kRow24Paths[] = {{CpuPath::kPlain, decodeRow24Plain}};
constexpr PathChoice<Row8Decoder> kRow8Paths[] = {{CpuPath::kPlain, decodeRow8Plain}};

}  // namespace

std::span<const PathChoice<Row24Decoder>> row24Paths() { return kRow24Paths; }
std::span<const PathChoice<Row8Decoder>> row8Paths() { return kRow8Paths; }
