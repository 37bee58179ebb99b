#include "cli/calc_request.h"
#include "cli/run_calc.h"

int main(int argc, char** argv) {
    CalcRequest request;
    if (!parseCommandLine(argc, argv, request)) showUsage(1);
    return runCalc(request);
}
