// The floor of a run: what no implementation of a calculation can avoid.
//
//   rastrel_floor dist.bmp = src1.bmp OPE src2.bmp|:NUMBER
//   rastrel_floor dist.bmp = not src1.bmp
//
// Takes the command line of rastrel, reads every source whole with one
// read each into a block of exactly its size, and writes a file of the
// size rastrel's result would have (54 + 4 x width x height bytes, width
// and height from src1's header). The bytes written are taken from the
// source blocks already in memory, cycling through them, so the floor
// pays for the reads and the write and for nothing else: no pixel work,
// no fresh memory beyond the file blocks. The file blocks get the same
// huge-page advice as rastrel's, so that the floor is never slower than
// the program at what both must do. Exit status 0 or 1.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bitmap/huge_pages.h"

namespace {

struct Source {
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

bool readSource(const char* path, Source& src) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(f) : -1;
    ok = ok && size > 54 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        src.size = std::size_t(size);
        src.bytes = static_cast<std::uint8_t*>(std::malloc(src.size));
        if (src.bytes != nullptr) adviseHugePages(src.bytes, src.size);
        ok = src.bytes != nullptr && std::fread(src.bytes, src.size, 1, f) == 1;
    }
    std::fclose(f);
    return ok;
}

std::int32_t readI32(const std::uint8_t* p) {
    return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                        std::uint32_t(p[3]) << 24);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 && argc != 6) {
        std::fputs("usage: rastrel_floor dist.bmp = src1.bmp OPE src2.bmp|:NUMBER\n", stderr);
        return 1;
    }
    std::vector<const char*> paths;
    if (argc == 5) {
        paths.push_back(argv[4]);
    } else {
        paths.push_back(argv[3]);
        if (argv[5][0] != ':') paths.push_back(argv[5]);
    }
    std::vector<Source> sources(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (!readSource(paths[i], sources[i])) {
            std::fprintf(stderr, "'%s' read error.\n", paths[i]);
            return 1;
        }
    }
    const std::int32_t width = readI32(sources[0].bytes + 18);
    const std::int32_t height = readI32(sources[0].bytes + 22);
    const std::uint64_t rows = height < 0 ? std::uint64_t(-std::int64_t(height)) : std::uint64_t(height);
    std::uint64_t left = 54 + 4 * std::uint64_t(width < 0 ? 0 : width) * rows;

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) return 1;
    bool ok = true;
    for (std::size_t i = 0; ok && left != 0; i = (i + 1) % sources.size()) {
        const std::size_t n = left < sources[i].size ? std::size_t(left) : sources[i].size;
        ok = std::fwrite(sources[i].bytes, n, 1, out) == 1;
        left -= n;
    }
    ok = std::fclose(out) == 0 && ok;
    for (Source& s : sources) std::free(s.bytes);
    return ok ? 0 : 1;
}
