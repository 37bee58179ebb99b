/*
 * Holds the harness code that is the same on each system: the runners build an argument list,
 * start a Child and wait for it, and the file helpers work through the standard library. UTF-8
 * names go in through fsPath and come back through utf8Of. Since writeFile reports no failure, the
 * two functions that make large files rely on a later step, resizeFile, to tell whether the file
 * is there.
 */
#include "support/run_program.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

const char* const kUsageText =
    "\n\n"
    "Usage: Rastrel  dist.bmp = { OPE1 src.bmp | src1.bmp OPE2 {src2.bmp|:NUMBER} }\n\n"
    "          dist.bmp = not src.bmp \n"
    "          dist.bmp = src1.bmp {and|or|exor|add|sub|mul|div|cmp} {src2.bmp|:NUMBER}\n"
    "          dist.bmp = src1.bmp set :NUMBER\n"
    "\n"
    "          ( no-compressed Windows BMP file format. \"NOT OS2 format\")\n\n"
    "          NUMBER data format -> ':' +  digit[,digit,digit,..]\n"
    "          NUMBER data format -> ':' +  0x[,xdigit,xdigit,...]\n"
    "                            Ex.  :123456, :0x00f0f0f0  (from 0 to 16777215 0xffffff)\n\n";

Child startRastrel(const std::vector<std::string>& words, const RunOptions& options) {
    std::vector<std::string> args{"rastrel"};
    args.insert(args.end(), words.begin(), words.end());
    return Child(RASTREL_BINARY, args, options);
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
    return Child(program, args, options).wait();
}

RunResult runRastrel(const std::vector<std::string>& words, const RunOptions& options) {
    return startRastrel(words, options).wait();
}

std::vector<std::string> TempDir::list() const { return listDirectory(path_); }

std::filesystem::path fsPath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

std::vector<std::string> listDirectory(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec given, a directory that is missing or cannot be opened yields an end iterator, so
    // the list is empty instead of an exception being thrown.
    for (const auto& entry : std::filesystem::directory_iterator(fsPath(path), ec)) {
        names.push_back(utf8Of(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool hasTemporary(const std::string& directory) {
    for (const std::string& name : listDirectory(directory)) {
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // prefix test.
        if (name.rfind(".rastrel-", 0) == 0) return true;
    }
    return false;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream f(fsPath(path), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes readFile(const std::string& path) {
    Bytes bytes;
    std::ifstream f(fsPath(path), std::ios::binary);
    if (!f) return bytes;
    char buf[65536];
    // The last block is usually short: read then sets the fail state, but gcount still tells how
    // many bytes arrived, and they must be kept.
    while (f.read(buf, sizeof buf) || f.gcount() > 0) {
        bytes.insert(bytes.end(), buf, buf + f.gcount());
    }
    return bytes;
}

std::string readText(const std::string& path) {
    const Bytes bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}


bool fileExists(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a dangling symbolic link counts as existing.
    return std::filesystem::symlink_status(fsPath(path), ec).type() != std::filesystem::file_type::not_found &&
           !ec;
}

bool makeBlackPicture(const std::string& path, std::int32_t width, std::int32_t height) {
    // Rows are padded to 4 bytes: width 5 gives (15 + 3) / 4 * 4 = 16. The 3LL keeps the products
    // in 64 bits, so large pictures do not overflow an int.
    const long long rowBytes = (3LL * width + 3) / 4 * 4;
    const long long size = 54 + rowBytes * height;
    BmpFields fields;
    fields.bfSize = std::uint32_t(size);
    fields.biWidth = width;
    fields.biHeight = height;
    writeFile(path, headerBytes(fields));
    // Only the header is written; extending the file supplies the pixels, which read as zero and
    // so are black.
    return resizeFile(path, size);
}

bool makeSparseFile(const std::string& path, long long size) {
    writeFile(path, {});
    return fileExists(path) && resizeFile(path, size);
}
