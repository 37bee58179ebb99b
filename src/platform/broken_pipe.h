// A write to a pipe whose reader has gone: on POSIX it kills the process
// (SIGPIPE) unless the process ignores the signal, when the write fails
// with EPIPE instead. Windows fails such a write and kills nothing.
#pragma once

// For its lifetime, a write to a pipe with no reader fails instead of
// killing the process; the signal's disposition before is put back at the
// end. For output that is a report, not the job: the job's own writes
// still end the run quietly, as any filter's do. The disposition is the
// process's: one at a time, on the thread that writes the report.
class BrokenPipeIgnored {
public:
    BrokenPipeIgnored();
    ~BrokenPipeIgnored();
    BrokenPipeIgnored(const BrokenPipeIgnored&) = delete;
    BrokenPipeIgnored& operator=(const BrokenPipeIgnored&) = delete;
};
