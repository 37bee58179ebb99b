// What this build's platform layer does beyond what every system it runs
// on does: the tests skip what a build cannot, with the reason.
#pragma once

struct PlatformCapabilities {
    bool kernelLinks;    // /dev/stdout and /dev/fd/N lead where the kernel opens them (Linux's /proc)
    bool reservesRoom;   // a file written in place has the result's room reserved before any byte changes
    bool affinityMask;   // the CPUs of the affinity mask (taskset) and the cgroup quota set the threads
    bool posixSignals;   // SIGINT, SIGTERM, SIGHUP and file-size limits
    bool unnamedTemporary;  // a temporary file has no name until it is whole (O_TMPFILE, where the file system has it)
    bool fillsThroughMappings;  // a result of several threads is filled through mappings of its file
};

#if defined(__linux__) && !RASTREL_PORTABLE
constexpr PlatformCapabilities kPlatform = {true, true, true, true, true, true};
#elif defined(_WIN32)
constexpr PlatformCapabilities kPlatform = {false, true, true, false, false, false};
#else
constexpr PlatformCapabilities kPlatform = {false, false, false, true, false, false};
#endif
