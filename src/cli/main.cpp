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
        writeHelp(stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (const Status prepared = prepareProcess(argc, argv); !prepared.ok()) {
        printStatus(prepared, stderr);
        return 1;
    }
    // Only a line that is no calculation has its leading options taken:
    // "--explain = not a.bmp" writes --explain.
    const LineOptions options = takeLineOptions(argc, argv);
    const int words = argc - 1 - options.skipped;          // the words after the options
    const char* const* line = argv + options.skipped;      // line[0] stands for the program's name
    if (options.explain && words >= 1) return runExplain(words, line + 1, options.reader);
    CalcRequest request;
    const ParsedLine parsed =
        options.explain ? ParsedLine{LineVerdict::kUsage, nullptr} : parseCommandLine(words + 1, line, request);
    if (parsed.verdict == LineVerdict::kUsage) {
        writeUsage(stderr);
        return 1;
    }
    if (parsed.verdict == LineVerdict::kNameTooLong) {
        // Refused whole: a cut name could be another, existing file.
        printStatus(fail(StatusKind::kNameTooLong, parsed.longName), stderr);
        return 1;
    }
    request.reader = options.reader;
    return runCalc(request);
}
