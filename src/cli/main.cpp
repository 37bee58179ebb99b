#include <csignal>
#include <cstdio>
#include <cstring>

#include "cli/calc_request.h"
#include "cli/run_calc.h"
#include "engine/interrupt.h"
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
#ifdef SIGXFSZ
    // A file-size limit must fail the write (so the temporary file is
    // removed and the old file kept), not kill the process half-way.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // SIGINT, SIGTERM and SIGHUP remove a temporary file before they end the run.
    installInterruptCleanup();
    CalcRequest request;
    const ParsedLine parsed = parseCommandLine(argc, argv, request);
    if (parsed.verdict == LineVerdict::kUsage) showUsage(1);
    if (parsed.verdict == LineVerdict::kNameTooLong) {
        // Refused whole: a cut name could be another, existing file.
        std::fprintf(stderr, "'%s' name too long.\n", parsed.longName);
        return 1;
    }
    return runCalc(request);
}
