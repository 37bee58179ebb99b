#include <cstdio>
#include <cstring>

#include "cli/calc_request.h"
#include "cli/explain.h"
#include "cli/messages.h"
#include "cli/run_calc.h"
#include "platform/process.h"
#include "rastrel_version.h"

int main(int argc, char** argv) {
    // The two questions every Unix tool answers, asked alone: on standard
    // output and with status 0. Any other command line is a calculation.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs("rastrel " RASTREL_VERSION "\n", stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        writeUsage(stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (const Status prepared = prepareProcess(argc, argv); !prepared.ok()) {
        printStatus(prepared, stderr);
        return 1;
    }
    CalcRequest request;
    const ParsedLine parsed = parseCommandLine(argc, argv, request);
    if (parsed.verdict == LineVerdict::kUsage && argc >= 3 && std::strcmp(argv[1], "--explain") == 0) {
        // Only a line that is no calculation: "--explain = not a.bmp" writes --explain.
        return runExplain(argc - 2, argv + 2);
    }
    if (parsed.verdict == LineVerdict::kUsage) {
        writeUsage(stderr);
        return 1;
    }
    if (parsed.verdict == LineVerdict::kNameTooLong) {
        // Refused whole: a cut name could be another, existing file.
        printStatus(fail(StatusKind::kNameTooLong, parsed.longName), stderr);
        return 1;
    }
    return runCalc(request);
}
