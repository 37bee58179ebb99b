// libFuzzer target over --any-bmp's reader; see any_one.h.
#include "any_one.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::anyOne(data, size);
    return 0;
}
