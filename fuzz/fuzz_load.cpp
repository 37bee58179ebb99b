// libFuzzer target over the load path; see load_one.h.
#include "load_one.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::loadOne(data, size);
    return 0;
}
