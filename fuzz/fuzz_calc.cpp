// libFuzzer target over one whole calculation; see calc_one.h.
#include "calc_one.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::calcOne(data, size);
    return 0;
}
