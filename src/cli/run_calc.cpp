#include "cli/run_calc.h"

#include <cstdio>

#include "bitmap/bmp_file.h"
#include "ops/ope.h"

namespace {

void printEcho(const CalcRequest& r) {
    if (r.src2[0] != '\0') {
        std::printf("\n'%s' = '%s' %c '%s'\n\n", r.dist, r.src1, char(r.opeCode), r.src2);
    } else if (r.opeCode == kOpeNot) {
        std::printf("\n'%s' = %c '%s'\n\n", r.dist, '~', r.src1);
    } else {
        std::printf("\n'%s' = '%s' %c %d (0x%X)\n\n", r.dist, r.src1, char(r.opeCode), r.number,
                    unsigned(r.number));
    }
    // The echo must reach the user before any message that follows it on
    // the error stream, also when both go to one file or pipe.
    std::fflush(stdout);
}

}  // namespace

int runCalc(const CalcRequest& request) {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Released in reverse order of declaration on every path: the result,
    // then the second source, then the first.
    PixelImagePtr first = loadBmp(request.src1, width, height);
    if (!first) return 1;
    PixelImagePtr second;
    PixelImagePtr result = allocPixelImage(width, height);
    if (!result) return 1;

    printEcho(request);
    if (request.src2[0] != '\0') {
        std::int32_t width2 = 0;
        std::int32_t height2 = 0;
        second = loadBmp(request.src2, width2, height2);
        if (!second) return 1;
        if (width2 != width || height2 != height) return 1;
    }
    applyOpe(result.get(), request.opeCode, first.get(), second.get(), request.number, width, height);

    if (writeBmp32(request.dist, pixelRun(result.get()), width, height) != 0) return 1;
    return 0;
}
