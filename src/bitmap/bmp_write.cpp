// Writing a pixel image as a 32-bit BMP without ever losing the old file.
//
// A regular destination (or a new one) is written to a temporary file in
// its own directory and renamed over it only once every write, the flush
// and the close have succeeded, so a full disk or a size limit leaves the
// old file exactly as it was. Anything else (a device, a FIFO) is written
// in place, since a rename would replace the node instead of feeding it.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "bitmap/bmp_file.h"
#include "bitmap/bmp_format.h"

namespace {

// Links followed before giving up, as the kernel's own limit.
constexpr int kMaxLinkDepth = 40;

struct Target {
    std::string path;  // the file to write: dist with its symbolic links followed
    bool exists = false;
    struct stat st {};  // of the existing file
};

std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Finds what dist names. An existing file is found by the kernel itself,
// which also understands links such as /dev/stdout; a name that leads
// nowhere is followed link by link, since a dangling link names the file
// to create. Gives false when the links loop or cannot be read.
bool resolveTarget(const char* dist, Target& target) {
    if (stat(dist, &target.st) == 0) {
        target.exists = true;
        target.path = dist;
        if (S_ISREG(target.st.st_mode)) {
            // The temporary file must go beside the file itself, not beside a link to it.
            if (char* real = realpath(dist, nullptr)) {
                target.path = real;
                std::free(real);
            }
        }
        return true;
    }
    target.exists = false;
    std::string path = dist;
    for (int depth = 0; depth <= kMaxLinkDepth; ++depth) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            // Nothing there (or nothing reachable): the create reports it.
            target.path = path;
            return true;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), link, sizeof link);
        if (n < 0 || std::size_t(n) >= sizeof link) return false;
        const std::string next(link, std::size_t(n));
        path = (next.empty() || next[0] == '/') ? next : directoryOf(path) + "/" + next;
    }
    return false;
}

// Writes header and pixels to an open stream and closes it, checking every
// write, the flush and the close. Gives false on any failure.
bool writeAndClose(std::FILE* file, const std::uint8_t* header, const Pixel* pixels, std::size_t pixelBytes) {
    // Unbuffered: the header and the pixel run go out as one write each.
    std::setvbuf(file, nullptr, _IONBF, 0);
    bool ok = std::fwrite(header, bmp::kHeaderSize, 1, file) == 1;
    if (ok && pixelBytes != 0) ok = std::fwrite(pixels, pixelBytes, 1, file) == 1;
    if (ok) ok = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    return ok && closed;
}

int writeDirect(const char* dist, const std::string& path, const std::uint8_t* header, const Pixel* pixels,
                std::size_t pixelBytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "File '%s' cannot create.\n", dist);
        return -1;
    }
    if (!writeAndClose(file, header, pixels, pixelBytes)) {
        std::fprintf(stderr, "'%s' write error.\n", dist);
        return -1;
    }
    return 0;
}

mode_t creationMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Gives the descriptor of a new temporary file in dir, or -1.
int makeTemporary(const std::string& dir, std::string& tempPath) {
    tempPath = dir + "/.rastrel-XXXXXX";
    return mkstemp(tempPath.data());
}

// The file the temporary file replaces keeps its owner, group and
// permission bits where the process may set them; a new file gets what a
// plain create would give it.
void copyAttributes(int fd, const Target& target) {
    if (!target.exists) {
        (void)fchmod(fd, creationMode());
        return;
    }
    if (fchown(fd, target.st.st_uid, target.st.st_gid) != 0) (void)fchown(fd, (uid_t)-1, target.st.st_gid);
    (void)fchmod(fd, target.st.st_mode & 07777);
}

}  // namespace

void fillBmp32Header(std::uint8_t header[54], std::int32_t width, std::int32_t height) {
    std::memset(header, 0, bmp::kHeaderSize);
    const std::uint32_t sizeImage = 4u * std::uint32_t(width) * bmp::heightMagnitude(height);
    bmp::writeU16(header, bmp::kOffType, bmp::kMagic);
    bmp::writeU32(header, bmp::kOffSize, bmp::kHeaderSize + sizeImage);
    bmp::writeU32(header, bmp::kOffOffBits, bmp::kHeaderSize);
    bmp::writeU32(header, bmp::kOffInfoSize, bmp::kInfoHeaderSize);
    bmp::writeU32(header, bmp::kOffWidth, std::uint32_t(width));
    bmp::writeU32(header, bmp::kOffHeight, std::uint32_t(height));
    bmp::writeU16(header, bmp::kOffPlanes, 1);
    bmp::writeU16(header, bmp::kOffBitCount, 32);
    bmp::writeU32(header, bmp::kOffSizeImage, sizeImage);
}

int writeBmp32(const char* dist, const Pixel* pixels, std::int32_t width, std::int32_t height) {
    std::uint8_t header[bmp::kHeaderSize];
    fillBmp32Header(header, width, height);
    const std::uint64_t fileBytes = bmp::kHeaderSize + std::uint64_t(4) * std::uint32_t(width) * bmp::heightMagnitude(height);
    // bfSize and biSizeImage are 32-bit fields: a larger file would carry a
    // wrong header, so it is not made at all.
    if (fileBytes > 0xFFFFFFFFu) {
        std::fprintf(stderr, "File '%s' cannot create.\n", dist);
        return -1;
    }
    const std::size_t pixelBytes = std::size_t(fileBytes - bmp::kHeaderSize);

    Target target;
    if (!resolveTarget(dist, target)) {
        std::fprintf(stderr, "File '%s' cannot create.\n", dist);
        return -1;
    }
    const bool regular = target.exists && S_ISREG(target.st.st_mode);
    if (target.exists && !regular) return writeDirect(dist, target.path, header, pixels, pixelBytes);
    // A rename would split the hard links of the file from it.
    if (regular && target.st.st_nlink > 1) return writeDirect(dist, target.path, header, pixels, pixelBytes);
    // A file its owner made read-only is not replaced behind their back.
    if (regular && access(target.path.c_str(), W_OK) != 0) {
        std::fprintf(stderr, "File '%s' cannot create.\n", dist);
        return -1;
    }

    std::string tempPath;
    const int fd = makeTemporary(directoryOf(target.path), tempPath);
    if (fd < 0) {
        // No room for a second file in the directory, but the file itself
        // may still be writable: write it in place, as a plain open would.
        if (regular) return writeDirect(dist, target.path, header, pixels, pixelBytes);
        std::fprintf(stderr, "File '%s' cannot create.\n", dist);
        return -1;
    }
    copyAttributes(fd, target);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlink(tempPath.c_str());
        std::fprintf(stderr, "File '%s' cannot create.\n", dist);
        return -1;
    }
    if (!writeAndClose(file, header, pixels, pixelBytes)) {
        unlink(tempPath.c_str());
        std::fprintf(stderr, "'%s' write error.\n", dist);
        return -1;
    }
    if (std::rename(tempPath.c_str(), target.path.c_str()) != 0) {
        const int renameError = errno;
        unlink(tempPath.c_str());
        // A file that is a mount point of its own cannot be replaced, only written.
        if (regular && renameError == EBUSY) return writeDirect(dist, target.path, header, pixels, pixelBytes);
        std::fprintf(stderr, "File '%s' cannot create.\n", dist);
        return -1;
    }
    return 0;
}
