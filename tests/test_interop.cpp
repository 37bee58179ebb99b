// Pictures written by another image tool go in, and what we write comes out
// readable by it. netpbm's converters stand in for "other image tools"; the
// test is skipped where they are not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

struct Rgb {
    unsigned char r, g, b;
    bool operator==(const Rgb&) const = default;
};

struct Ppm {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;  // top row first
};

std::string findTool(const char* name) {
    for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"}) {
        const std::string path = std::string(dir) + name;
        if (fileExists(path)) return path;
    }
    return "";
}

// A maxval-255 P6 image as the netpbm tools write it.
bool parsePpm(const std::string& data, Ppm& ppm) {
    std::istringstream in(data);
    std::string magic;
    int maxval = 0;
    in >> magic >> ppm.width >> ppm.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || ppm.width <= 0 || ppm.height <= 0) return false;
    const std::size_t n = std::size_t(ppm.width) * std::size_t(ppm.height);
    std::string raw(n * 3, '\0');
    in.read(raw.data(), std::streamsize(raw.size()));
    if (std::size_t(in.gcount()) != raw.size()) return false;
    for (std::size_t i = 0; i < n; ++i) {
        ppm.pixels.push_back(Rgb{(unsigned char)raw[3 * i], (unsigned char)raw[3 * i + 1], (unsigned char)raw[3 * i + 2]});
    }
    return true;
}

std::string ppmBytes(const Ppm& ppm) {
    std::string s = "P6\n" + std::to_string(ppm.width) + " " + std::to_string(ppm.height) + "\n255\n";
    for (const Rgb& p : ppm.pixels) s += {char(p.r), char(p.g), char(p.b)};
    return s;
}

// A 7 x 5 picture with a different colour in every pixel: an odd width
// exercises the row padding of every depth.
Ppm testPicture(bool blackAndWhite) {
    Ppm ppm{7, 5, {}};
    for (int y = 0; y < ppm.height; ++y) {
        for (int x = 0; x < ppm.width; ++x) {
            if (blackAndWhite) {
                const unsigned char v = ((x * 3 + y) % 4 == 0) ? 255 : 0;
                ppm.pixels.push_back(Rgb{v, v, v});
            } else {
                ppm.pixels.push_back(Rgb{(unsigned char)(x * 36), (unsigned char)(y * 60 + 7), (unsigned char)(200 - x * y * 5)});
            }
        }
    }
    return ppm;
}

class Interop : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        if (!kPosixSystem) GTEST_SKIP() << kNeedsPosix << ": netpbm's tools, run with POSIX names";
        toBmp = findTool("ppmtobmp");
        fromBmp = findTool("bmptopnm");
        if (toBmp.empty() || fromBmp.empty()) GTEST_SKIP() << "netpbm (ppmtobmp, bmptopnm) is not installed";
    }
    std::string toBmp;
    std::string fromBmp;
};

// The other tool writes the source at the given depth; rastrel inverts it;
// the other tool reads the result back.
TEST_P(Interop, NotOfAPictureWrittenByAnotherToolReadsBackInverted) {
    const int bits = GetParam();
    TempDir dir;
    const Ppm original = testPicture(bits == 1);
    const std::string ppm = ppmBytes(original);
    writeFile(dir.file("in.ppm"), Bytes(ppm.begin(), ppm.end()));

    const RunResult bmp = runProgram(toBmp, {"ppmtobmp", "-bpp=" + std::to_string(bits), dir.file("in.ppm")});
    ASSERT_EQ(bmp.status, 0) << bmp.err;
    writeFile(dir.file("in.bmp"), Bytes(bmp.out.begin(), bmp.out.end()));
    ASSERT_EQ(readFile(dir.file("in.bmp"))[28], bits) << "the other tool chose another depth";

    const RunResult calc = runRastrel({"out.bmp", "=", "not", "in.bmp"}, {dir.path()});
    ASSERT_EQ(calc.status, 0) << calc.err;
    EXPECT_EQ(calc.err, "");

    const RunResult back = runProgram(fromBmp, {"bmptopnm", dir.file("out.bmp")});
    ASSERT_EQ(back.status, 0) << back.err;
    Ppm result;
    ASSERT_TRUE(parsePpm(back.out, result));
    ASSERT_EQ(result.width, original.width);
    ASSERT_EQ(result.height, original.height);
    for (std::size_t i = 0; i < original.pixels.size(); ++i) {
        const Rgb& o = original.pixels[i];
        const Rgb inverted{(unsigned char)(255 - o.r), (unsigned char)(255 - o.g), (unsigned char)(255 - o.b)};
        ASSERT_EQ(result.pixels[i], inverted) << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, Interop, ::testing::Values(24, 8, 1),
                         [](const auto& info) { return std::to_string(info.param) + "bit"; });

}  // namespace
