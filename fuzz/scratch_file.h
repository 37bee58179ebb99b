// What the fuzz targets that take costlier paths for a share of their
// inputs share: the hash that picks those inputs, and scratch files that
// hold an input's sources so that they are opened as a run opens a file.
#pragma once

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#else
#include <filesystem>
#include <random>
#include <string>
#endif

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/file_io.h"

namespace fuzz {

// Scratch files: 0 and 1 for the calculation's two sources, 2 for the
// --any-bmp source.
inline constexpr unsigned kScratchFiles = 3;

// FNV-1a over the input: which of the costlier paths it takes. Left out
// of the fuzzer's coverage hooks, which would otherwise cost a call for
// every byte.
#if defined(__clang__)
__attribute__((noinline, no_sanitize("coverage")))
#endif
inline std::uint32_t inputHash(const std::uint8_t* data, std::size_t size) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
    return h;
}

#if defined(__linux__)
// A memory file, made once per process and rewritten for each input that
// needs it, named by a path that opens it anew as a regular file.
struct ScratchFile {
    UniqueFile fd;
    char path[32] = {};
};

inline ScratchFile& scratchFile(unsigned which) {
    static ScratchFile files[kScratchFiles];
    ScratchFile& f = files[which];
    if (!f.fd) {
        f.fd.reset(memfd_create("fuzz_scratch", MFD_CLOEXEC));
        if (!f.fd) {
            std::perror("memfd_create");
            std::abort();
        }
        std::snprintf(f.path, sizeof f.path, "/proc/self/fd/%d", f.fd.get());
    }
    return f;
}

// Gives the path of memory file `which`, now holding exactly these bytes.
inline const char* writeScratch(unsigned which, const std::uint8_t* data, std::size_t size) {
    ScratchFile& f = scratchFile(which);
    if (ftruncate(f.fd.get(), 0) != 0) std::abort();
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = pwrite(f.fd.get(), data + done, size - done, off_t(done));
        if (n <= 0) std::abort();
        done += std::size_t(n);
    }
    return f.path;
}
#else
// Elsewhere (Windows) a file in the temporary directory, one per process
// and scratch slot, rewritten for each input and removed at the end.
inline std::string& scratchPath(unsigned which) {
    static std::string paths[kScratchFiles];
    return paths[which];
}

inline void removeScratchFiles() {
    for (unsigned which = 0; which < kScratchFiles; ++which) {
        if (!scratchPath(which).empty()) std::remove(scratchPath(which).c_str());
    }
}

inline const char* writeScratch(unsigned which, const std::uint8_t* data, std::size_t size) {
    std::string& path = scratchPath(which);
    if (path.empty()) {
        static const bool cleanup = std::atexit(removeScratchFiles) == 0;
        (void)cleanup;
        // A name of its own: tests of the same program run side by side.
        static const unsigned long long id = (unsigned long long)std::random_device{}() << 32 ^ std::random_device{}();
        char name[64];
        std::snprintf(name, sizeof name, "rastrel-fuzz-%016llx-%u.bmp", id, which);
        std::error_code ec;
        path = (std::filesystem::temp_directory_path(ec) / name).string();
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
    return path.c_str();
}
#endif

}  // namespace fuzz
