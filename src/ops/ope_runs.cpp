/*
 * Chooses an operator's table of loops; codes without their own case go to channelRunPaths.
 */
#include "ops/ope_runs.h"

std::span<const OpeRunPath> opeRunPaths(OpeCode code) {
    switch (code) {
        case kOpeCmp: return cmpRunPaths();
        case kOpeSet: return setRunPaths();
        case kOpeNot: return notRunPaths();
        default: return channelRunPaths(code);
    }
}
