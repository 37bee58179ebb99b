// --any-bmp against the readers people already have: BMP files made in the
// test by the tools people convert with (ImageMagick's default, BMP2: and
// BMP3:, GraphicsMagick, libvips, netpbm at 1, 4 and 8 bits, Pillow in each
// mode, ffmpeg where it is installed), and the BMP suite's files, decode
// to every pixel that Pillow decodes; to ImageMagick's decoding (or
// netpbm's) where Pillow cannot read a file or reads it wrongly. The fourth
// byte is the alpha where a file has an alpha mask, else what the plain
// reader gives at that depth. Without the option a run is what it was.
// A missing tool skips its files, saying so; without Pillow nothing runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bitmap/bmp_source.h"
#include "cli/messages.h"
#include "support/bmp_bytes.h"
#include "support/run_program.h"

namespace {

// ---- The reference decoders.

struct Decoded {
    bool ok = false;
    std::string why;  // when not
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgba;  // 0xAARRGGBB, top row first
};

Decoded refused(const std::string& why) {
    Decoded d;
    d.why = why;
    return d;
}

bool sh(const std::string& command, const std::string& dir, RunResult* result = nullptr) {
    const RunResult r = runProgram("/bin/sh", {"sh", "-c", "cd \"$0\" && " + command, dir});
    if (result != nullptr) *result = r;
    return r.status == 0;
}

bool onPath(const std::string& tool) { return sh("command -v " + tool + " >/dev/null", "/"); }

// A python3 that has Pillow (the one first on PATH may be another), or "".
std::string pythonWithPillow() {
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        if (sh(std::string(python) + " -c 'import PIL' 2>/dev/null", "/")) return python;
    }
    return "";
}

constexpr const char* kPillowDecode =
    "import sys\n"
    "from PIL import Image\n"
    "im = Image.open(sys.argv[1]); im.load()\n"
    "sys.stdout.write('%d %d %s\\n' % (im.size[0], im.size[1], im.mode)); sys.stdout.flush()\n"
    "sys.stdout.buffer.write(im.convert('RGBA').tobytes())\n";

Decoded fromRgba(int width, int height, const std::string& bytes) {
    Decoded d;
    d.width = width;
    d.height = height;
    if (width <= 0 || height <= 0 || bytes.size() != std::size_t(width) * std::size_t(height) * 4) {
        d.why = "wrong size of the decoded pixels";
        return d;
    }
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const auto b = [&](std::size_t k) { return std::uint32_t(std::uint8_t(bytes[i + k])); };
        d.rgba.push_back(b(3) << 24 | b(0) << 16 | b(1) << 8 | b(2));
    }
    d.ok = true;
    return d;
}

Decoded byPillow(const std::string& python, const std::string& path) {
    const RunResult r = runProgram("/bin/sh", {"sh", "-c", python + " -c \"$0\" \"$1\"", kPillowDecode, path});
    if (r.status != 0) return refused("Pillow: " + r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1));
    const std::size_t eol = r.rawOut.find('\n');
    std::istringstream head(r.rawOut.substr(0, eol));
    int width = 0;
    int height = 0;
    head >> width >> height;
    return fromRgba(width, height, r.rawOut.substr(eol + 1));
}

Decoded byMagick(const std::string& path) {
    const RunResult size = runProgram("/bin/sh", {"sh", "-c", "identify -format '%w %h' \"$0\"", path});
    const RunResult pixels = runProgram("/bin/sh", {"sh", "-c", "convert \"$0\" -depth 8 rgba:-", path});
    if (size.status != 0 || pixels.status != 0) return refused("ImageMagick refuses it");
    std::istringstream in(size.out);
    int width = 0;
    int height = 0;
    in >> width >> height;
    return fromRgba(width, height, pixels.rawOut);
}

// netpbm's bmptopnm: a PGM or a PPM of maxval 255.
Decoded byNetpbm(const std::string& path) {
    const RunResult r = runProgram("/bin/sh", {"sh", "-c", "bmptopnm \"$0\" 2>/dev/null", path});
    if (r.status != 0) return refused("bmptopnm refuses it");
    std::istringstream in(r.rawOut);
    std::string magic;
    int width = 0;
    int height = 0;
    int maxval = 0;
    in >> magic >> width >> height >> maxval;
    in.get();
    const int channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
    if (channels == 0 || maxval != 255) return refused("bmptopnm wrote " + magic);
    std::string raw(std::size_t(width) * std::size_t(height) * std::size_t(channels), '\0');
    in.read(raw.data(), std::streamsize(raw.size()));
    std::string rgba;
    for (std::size_t i = 0; i < raw.size(); i += std::size_t(channels)) {
        rgba += {raw[i], raw[i + std::size_t(channels == 3)], raw[i + 2 * std::size_t(channels == 3)], char(255)};
    }
    return fromRgba(width, height, rgba);
}

// ---- What a file's header says, read here on its own: enough to know
// where an alpha mask is, how wide each channel is, and what the fourth
// byte of a pixel without alpha must be.

struct Facts {
    std::uint32_t infoSize = 0;
    int bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha, where they count
    bool alpha = false;
    std::uint32_t offBits = 0;
    int width = 0;
    int height = 0;  // signed
    // Of an indexed file: the fourth byte of each colour of its table
    // (0x00RRGGBB), -1 for a colour that two entries give with different
    // fourth bytes; none for OS/2 1.x's 3-byte entries.
    std::map<std::uint32_t, int> fourthOfColour;
};

Facts factsOf(const Bytes& f) {
    Facts k;
    k.offBits = getU32(f, 10);
    k.infoSize = getU32(f, 14);
    if (k.infoSize == 12) {
        k.width = f[18] | f[19] << 8;
        k.height = f[20] | f[21] << 8;
        k.bits = f[24] | f[25] << 8;
        return k;
    }
    k.width = int(getU32(f, 18));
    k.height = int(getU32(f, 22));
    k.bits = f[28] | f[29] << 8;
    if (k.infoSize >= 40) k.compression = getU32(f, 30);
    const bool fields = k.infoSize != 64 && (k.compression == 3 || k.compression == 6);
    if (fields) {
        const int n = k.compression == 6 || k.infoSize >= 56 ? 4 : 3;
        for (int i = 0; i < n; ++i) k.masks[i] = getU32(f, 54 + 4 * std::size_t(i));
        k.alpha = n == 4 && k.masks[3] != 0;
    } else if (k.bits == 16) {
        k.masks[0] = 0x7C00;
        k.masks[1] = 0x03E0;
        k.masks[2] = 0x001F;
    }
    if (k.bits <= 8) {
        const std::uint32_t used = k.infoSize >= 40 ? getU32(f, 46) : 0;
        const std::uint32_t count = used != 0 && used < (1u << k.bits) ? used : 1u << k.bits;
        const std::size_t start = 14 + k.infoSize;
        for (std::uint32_t i = 0; i < count && start + 4 * i + 3 < k.offBits; ++i) {
            const std::uint32_t colour = getU32(f, start + 4 * i) & 0x00FFFFFF;
            const int fourth = f[start + 4 * i + 3];
            const auto known = k.fourthOfColour.find(colour);
            if (known == k.fourthOfColour.end()) {
                k.fourthOfColour[colour] = fourth;
            } else if (known->second != fourth) {
                known->second = -1;
            }
        }
    }
    return k;
}

int maskBits(std::uint32_t mask) {
    int n = 0;
    for (; mask != 0; mask >>= 1) n += int(mask & 1);
    return n;
}

// Bits 24 to 31 of the 32-bit word of pixel (x, y), y counted from the top.
std::uint32_t fourthOfWord(const Bytes& f, const Facts& k, int x, int y) {
    const int fileRow = k.height < 0 ? y : (k.height - 1 - y);
    const std::size_t at = k.offBits + std::size_t(fileRow) * std::size_t(k.width) * 4 + std::size_t(x) * 4;
    return f[at + 3];
}

// How our pixels are held against a reference.
enum class Compare {
    kExact,            // every channel
    kChannelBits,      // each channel at its own precision (below): a reader that scales its own way
    kExactColourBits,  // the colours exactly, the alpha at its own precision
};

// A channel of n bits against ImageMagick, which scales n != 8 its own
// way: below 8 bits never above the rule followed here and less than one
// of its steps below it (a 3-bit channel's largest value is 224, not 255,
// a 6-bit one's 251), so that ours less the reference is 0 or more and
// below 255 / (2^n - 1), and a value one step off either way is caught;
// above 8 bits within 2 either way, which its 16-bit quantum costs.
bool sameAtPrecision(std::uint32_t ours, std::uint32_t reference, int n) {
    if (n == 8 || n == 0) return ours == reference;
    if (n > 8) return ours + 2 >= reference && reference + 2 >= ours;
    if (ours < reference) return false;
    return double(ours - reference) < 255.0 / double((1u << n) - 1);
}

// Our decoding of a file (--any-bmp, in memory), top row first.
std::vector<std::uint32_t> ours(const Bytes& file, std::string& why, int& width, int& height) {
    SourceFile source;
    const Status s = sourceFromMemory(file.data(), std::uint32_t(file.size()), "f.bmp", source, BmpReader::kAny);
    if (!s.ok()) {
        char text[512];
        formatStatus(s, text, sizeof text);
        why = text;
        return {};
    }
    width = source.layout.width;
    height = source.layout.height;
    std::vector<Pixel> bottomUp(std::size_t(width) * std::size_t(height));
    if (!readRect(source, {0, height, 0, width}, nullptr, bottomUp.data()).ok()) {
        why = "read error";
        return {};
    }
    std::vector<std::uint32_t> top;
    for (int y = height - 1; y >= 0; --y) {
        top.insert(top.end(), bottomUp.begin() + std::ptrdiff_t(y) * width, bottomUp.begin() + std::ptrdiff_t(y + 1) * width);
    }
    return top;
}

// The pixels --any-bmp must give for a file, from the reference's colours
// (and alpha, where the file has an alpha mask), the fourth byte by the
// rule otherwise. Empty when a table's fourth bytes differ (then only the
// colours are compared).
struct Expected {
    std::vector<std::uint32_t> pixels;  // top row first
    bool fourthKnown = true;
};

Expected expectedOf(const Bytes& file, const Decoded& colours, const Decoded* alpha) {
    const Facts k = factsOf(file);
    Expected e;
    for (int y = 0; y < colours.height; ++y) {
        for (int x = 0; x < colours.width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(colours.width) + std::size_t(x);
            std::uint32_t fourth = 0;
            if (k.alpha) {
                fourth = (alpha != nullptr ? alpha : &colours)->rgba[i] >> 24;
            } else if (k.bits == 32) {
                fourth = fourthOfWord(file, k, x, y);
            } else if (k.bits <= 8 && k.infoSize != 12) {
                // The fourth byte of the entry of the pixel's colour (a
                // colour beyond the table is an index beyond it: 0).
                const auto known = k.fourthOfColour.find(colours.rgba[i] & 0x00FFFFFF);
                if (known != k.fourthOfColour.end() && known->second < 0) e.fourthKnown = false;
                fourth = known == k.fourthOfColour.end() || known->second < 0 ? 0 : std::uint32_t(known->second);
            }
            e.pixels.push_back(fourth << 24 | (colours.rgba[i] & 0x00FFFFFF));
        }
    }
    return e;
}

// Where our pixels and the expected ones differ, in one line, or "".
std::string differences(const std::vector<std::uint32_t>& got, const Expected& e, const Facts& k, Compare how) {
    if (got.size() != e.pixels.size()) return "sizes differ: " + std::to_string(got.size()) + " and " + std::to_string(e.pixels.size());
    // The width of each byte's channel (blue, green, red, fourth) as it is
    // compared: 8 for exact.
    int width[4] = {8, 8, 8, 8};
    if (how == Compare::kChannelBits) {
        width[0] = maskBits(k.masks[2]);
        width[1] = maskBits(k.masks[1]);
        width[2] = maskBits(k.masks[0]);
    }
    if (how != Compare::kExact && k.alpha) width[3] = maskBits(k.masks[3]);
    std::size_t count = 0;
    std::string first;
    for (std::size_t i = 0; i < got.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            if (c == 3 && !e.fourthKnown) continue;
            if (!sameAtPrecision(got[i] >> (8 * c) & 0xFF, e.pixels[i] >> (8 * c) & 0xFF, width[c])) {
                if (count++ == 0) {
                    char text[96];
                    std::snprintf(text, sizeof text, "pixel %zu: 0x%08X, expected 0x%08X", i, got[i], e.pixels[i]);
                    first = text;
                }
                break;
            }
        }
    }
    return count == 0 ? "" : std::to_string(count) + " pixels differ, first " + first;
}

class AnyInterop : public ::testing::Test {
protected:
    void SetUp() override {
        if (!kPosixSystem) GTEST_SKIP() << kNeedsPosix << ": the tools run through a shell";
        python_ = pythonWithPillow();
        if (python_.empty()) GTEST_SKIP() << "Pillow is not installed (Debian: python3-pil)";
    }
    std::string python_;
};

// ---- Files made by the tools.

constexpr const char* kMakePictures =
    "from PIL import Image\n"
    "w, h = 37, 23\n"
    "rgb = Image.new('RGB', (w, h)); rgba = Image.new('RGBA', (w, h)); grey = Image.new('L', (w, h))\n"
    "bw = Image.new('1', (w, h)); few = Image.new('RGB', (w, h))\n"
    "colours = [((i * 53) % 256, (i * 97) % 256, (i * 151) % 256) for i in range(16)]\n"
    "for y in range(h):\n"
    "    for x in range(w):\n"
    "        rgb.putpixel((x, y), ((x * 7) % 256, (y * 11) % 256, (x * y) % 256))\n"
    "        rgba.putpixel((x, y), ((x * 7) % 256, (y * 11) % 256, (x * y) % 256, (x * 13 + y) % 256))\n"
    "        grey.putpixel((x, y), (x * 5 + y * 3) % 256)\n"
    "        bw.putpixel((x, y), 255 if (x ^ y) & 1 else 0)\n"
    "        few.putpixel((x, y), colours[(x // 3 + y) % 16])\n"
    "rgb.save('rgb.png'); rgba.save('rgba.png'); grey.save('grey.png'); bw.save('bw.png')\n"
    "few.save('few.png')\n"
    "few.convert('P', palette=Image.ADAPTIVE, colors=16).save('few16p.png')\n"
    "rgb.convert('P', palette=Image.ADAPTIVE, colors=200).save('many200p.png')\n"
    "rgba.convert('LA').save('greya.png')\n";

struct Conversion {
    const char* tool;     // what must be on PATH
    const char* command;  // makes $out from $in.png
    const char* input;
    // Without --any-bmp: the error stream of the plain run, or nullptr when
    // the plain reader reads the file.
    const char* plainErr;
};

// ImageMagick and GraphicsMagick write RLE8 for palettes and grey, the
// 108- and 124-byte headers by default; libvips the same headers at 24 and
// 32 bits; netpbm 4 bits for 16 colours.
const Conversion kConversions[] = {
    {"convert", "convert $in.png $out", "rgb", ""},
    {"convert", "convert $in.png $out", "rgba", ""},
    {"convert", "convert $in.png $out", "grey", ""},
    {"convert", "convert $in.png $out", "bw", "Unexpected, requirement is 2, lut size. 130, 19\n"},
    {"convert", "convert $in.png $out", "few16p", ""},
    {"convert", "convert $in.png $out", "many200p", ""},
    {"convert", "convert $in.png $out", "greya", ""},
    {"convert", "convert $in.png BMP3:$out", "rgb", nullptr},
    {"convert", "convert $in.png BMP3:$out", "grey", ""},
    {"convert", "convert $in.png BMP3:$out", "few16p", ""},
    {"convert", "convert $in.png BMP3:$out", "many200p", ""},
    {"convert", "convert $in.png -compress none BMP3:$out", "few16p", nullptr},
    {"convert", "convert $in.png -colors 16 $out", "few16p", "Unsupported bit count. 4\n"},
    {"convert", "convert $in.png -colors 16 BMP3:$out", "few16p", "Unsupported bit count. 4\n"},
    {"convert", "convert $in.png BMP2:$out", "rgb", ""},
    {"convert", "convert $in.png BMP2:$out", "few16p", ""},
    {"gm", "gm convert $in.png $out", "rgb", nullptr},
    {"gm", "gm convert $in.png $out", "rgba", ""},
    {"gm", "gm convert $in.png $out", "grey", ""},
    {"gm", "gm convert $in.png $out", "few16p", ""},
    {"gm", "gm convert $in.png -colors 16 $out", "few16p", "Unsupported bit count. 4\n"},
    {"vips", "vips copy $in.png $out", "rgb", ""},
    {"vips", "vips copy $in.png $out", "rgba", ""},
    {"vips", "vips copy $in.png $out", "grey", ""},
    {"ppmtobmp", "pngtopnm $in.png | ppmtobmp > $out 2>/dev/null", "few16p", "Unsupported bit count. 4\n"},
    {"ppmtobmp", "pngtopnm $in.png | ppmtobmp -bpp=4 > $out 2>/dev/null", "few", "Unsupported bit count. 4\n"},
    {"ppmtobmp", "pngtopnm $in.png | ppmtobmp -bpp=1 > $out 2>/dev/null", "bw", nullptr},
    {"ppmtobmp", "pngtopnm $in.png | ppmtobmp -bpp=8 > $out 2>/dev/null", "many200p", nullptr},
    {"python3", "$python -c \"from PIL import Image; Image.open('$in.png').convert('1').save('$out')\"", "grey", nullptr},
    {"python3", "$python -c \"from PIL import Image; Image.open('$in.png').convert('L').save('$out')\"", "rgb", nullptr},
    {"python3", "$python -c \"from PIL import Image; Image.open('$in.png').convert('P').save('$out')\"", "rgb", nullptr},
    {"python3", "$python -c \"from PIL import Image; Image.open('$in.png').convert('RGB').save('$out')\"", "rgb", nullptr},
    {"python3", "$python -c \"from PIL import Image; Image.open('$in.png').convert('RGBA').save('$out')\"", "rgba", nullptr},
    {"ffmpeg", "ffmpeg -loglevel error -i $in.png -pix_fmt bgr24 $out", "rgb", nullptr},
    {"ffmpeg", "ffmpeg -loglevel error -i $in.png -pix_fmt bgra $out", "rgba", nullptr},
    {"ffmpeg", "ffmpeg -loglevel error -i $in.png -pix_fmt rgb555le $out", "rgb", "Unsupported bit count. 16\n"},
    {"ffmpeg", "ffmpeg -loglevel error -i $in.png -pix_fmt rgb565le $out", "rgb", ""},
    {"ffmpeg", "ffmpeg -loglevel error -i $in.png -pix_fmt pal8 $out", "many200p", nullptr},
    {"ffmpeg", "ffmpeg -loglevel error -i $in.png -pix_fmt gray $out", "grey", nullptr},
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

TEST_F(AnyInterop, FilesTheToolsMakeDecodeAsPillowDecodesThem) {
    TempDir dir;
    const RunResult made = runProgram("/bin/sh", {"sh", "-c", "cd \"$0\" && " + python_ + " -c \"$1\"", dir.path(), kMakePictures});
    ASSERT_EQ(made.status, 0) << made.err;
    std::map<std::string, bool> have;
    int checked = 0;
    int n = 0;
    for (const Conversion& c : kConversions) {
        const std::string tool = c.tool;
        if (!have.count(tool)) {
            have[tool] = tool == "python3" || (onPath(tool) && (tool != "ppmtobmp" || onPath("pngtopnm")));
            if (!have[tool]) std::printf("any-bmp interop: %s is not installed, its files are skipped\n", c.tool);
        }
        if (!have[tool]) continue;
        const std::string out = "made" + std::to_string(n++) + ".bmp";
        const std::string command =
            replaced(replaced(replaced(c.command, "$in", c.input), "$out", out), "$python", python_);
        SCOPED_TRACE(command);
        RunResult r;
        ASSERT_TRUE(sh(command, dir.path(), &r)) << r.err;
        const Bytes file = readFile(dir.file(out));

        const Decoded pillow = byPillow(python_, dir.file(out));
        ASSERT_TRUE(pillow.ok) << pillow.why;
        std::string why;
        int width = 0;
        int height = 0;
        const std::vector<std::uint32_t> got = ours(file, why, width, height);
        ASSERT_FALSE(got.empty()) << why;
        ASSERT_EQ(width, pillow.width);
        ASSERT_EQ(height, pillow.height);
        const Expected expected = expectedOf(file, pillow, nullptr);
        EXPECT_TRUE(expected.fourthKnown);
        EXPECT_EQ(differences(got, expected, factsOf(file), Compare::kExact), "");

        // The program, with the option: cmp against a plain 32-bit file of
        // the expected pixels (fourth bytes included) is white everywhere.
        std::vector<std::uint32_t> bottomUp;
        for (int y = height - 1; y >= 0; --y) {
            bottomUp.insert(bottomUp.end(), expected.pixels.begin() + std::ptrdiff_t(y) * width,
                            expected.pixels.begin() + std::ptrdiff_t(y + 1) * width);
        }
        writeFile(dir.file("expected.bmp"), expectedBmp32(width, height, bottomUp));
        const RunResult any = runRastrel({"--any-bmp", "same.bmp", "=", out, "cmp", "expected.bmp"}, {dir.path()});
        EXPECT_EQ(any.status, 0) << any.err;
        EXPECT_EQ(any.err, "");
        EXPECT_EQ(readFile(dir.file("same.bmp")),
                  expectedBmp32(width, height, std::vector<std::uint32_t>(got.size(), 0x00FFFFFF)));

        // Without it: the plain reader's outcome, as before.
        const RunResult plain = runRastrel({"plain.bmp", "=", "not", out}, {dir.path()});
        if (c.plainErr == nullptr) {
            EXPECT_EQ(plain.status, 0) << plain.err;
            EXPECT_EQ(plain.out, concat("\n'plain.bmp' = ~ '", out, "'\n\n"));
            EXPECT_EQ(plain.err, "");
        } else {
            EXPECT_EQ(plain.status, 1);
            EXPECT_EQ(plain.out, "");
            EXPECT_EQ(plain.err, c.plainErr);
            EXPECT_FALSE(fileExists(dir.file("plain.bmp")));
        }
        std::filesystem::remove(fsPath(dir.file("plain.bmp")));
        ++checked;
    }
    std::printf("any-bmp interop: %d files made by the tools, each as Pillow decodes it\n", checked);
}

// ---- The BMP suite.

enum class Reference { kPillow, kMagick, kNetpbm, kPillowColoursMagickAlpha, kTwin };

struct SuiteFile {
    const char* name;
    Reference reference;
    Compare how;
    const char* twin = nullptr;  // kTwin: a file Pillow reads that shows the same picture
};

// Every file of g/, and those of q/ that a reader decodes right. Pillow is
// the reference wherever it reads a file right; ImageMagick where Pillow
// cannot read it (the 16-byte and 52- and 56-byte headers, bit fields
// other than 5-5-5, 5-6-5 and 8-bit channels) or reads it wrongly (RLE4
// literal runs of an odd length, and RLE moves, whose two bytes Debian 12's
// Pillow takes from behind them); netpbm for 2 bits, which neither reads.
// ImageMagick scales channels of other widths than 8 its own way: those
// are compared at their own precision (sameAtPrecision).
const SuiteFile kSuiteFiles[] = {
    {"g/pal1.bmp", Reference::kPillow, Compare::kExact},
    {"g/pal1bg.bmp", Reference::kPillow, Compare::kExact},
    {"g/pal1wb.bmp", Reference::kPillow, Compare::kExact},
    {"g/pal4.bmp", Reference::kPillow, Compare::kExact},
    {"g/pal4gs.bmp", Reference::kPillow, Compare::kExact},
    {"g/pal4rle.bmp", Reference::kMagick, Compare::kExact},
    {"g/pal8-0.bmp", Reference::kPillow, Compare::kExact},
    {"g/pal8.bmp", Reference::kPillow, Compare::kExact},
    {"g/pal8gs.bmp", Reference::kPillow, Compare::kExact},
    {"g/pal8nonsquare.bmp", Reference::kPillow, Compare::kExact},
    {"g/pal8os2.bmp", Reference::kPillow, Compare::kExact},
    {"g/pal8rle.bmp", Reference::kPillow, Compare::kExact},
    {"g/pal8topdown.bmp", Reference::kPillow, Compare::kExact},
    {"g/pal8v4.bmp", Reference::kPillow, Compare::kExact},
    {"g/pal8v5.bmp", Reference::kPillow, Compare::kExact},
    {"g/pal8w124.bmp", Reference::kPillow, Compare::kExact},
    {"g/pal8w125.bmp", Reference::kPillow, Compare::kExact},
    {"g/pal8w126.bmp", Reference::kPillow, Compare::kExact},
    {"g/rgb16-565.bmp", Reference::kPillow, Compare::kExact},
    {"g/rgb16-565pal.bmp", Reference::kPillow, Compare::kExact},
    {"g/rgb16.bmp", Reference::kPillow, Compare::kExact},
    {"g/rgb16bfdef.bmp", Reference::kPillow, Compare::kExact},
    {"g/rgb24.bmp", Reference::kPillow, Compare::kExact},
    {"g/rgb24pal.bmp", Reference::kPillow, Compare::kExact},
    {"g/rgb32.bmp", Reference::kPillow, Compare::kExact},
    {"g/rgb32bf.bmp", Reference::kMagick, Compare::kExact},
    {"g/rgb32bfdef.bmp", Reference::kPillow, Compare::kExact},
    {"q/pal1p1.bmp", Reference::kPillow, Compare::kExact},
    {"q/pal2.bmp", Reference::kNetpbm, Compare::kExact},
    {"q/pal2color.bmp", Reference::kNetpbm, Compare::kExact},
    {"q/pal4rletrns.bmp", Reference::kMagick, Compare::kExact},
    {"q/pal8offs.bmp", Reference::kPillow, Compare::kExact},
    {"q/pal8os2-hs.bmp", Reference::kPillow, Compare::kExact},
    {"q/pal8os2-sz.bmp", Reference::kPillow, Compare::kExact},
    {"q/pal8os2sp.bmp", Reference::kPillow, Compare::kExact},
    {"q/pal8os2v2-16.bmp", Reference::kMagick, Compare::kExact},
    {"q/pal8os2v2-40sz.bmp", Reference::kPillow, Compare::kExact},
    {"q/pal8os2v2-sz.bmp", Reference::kPillow, Compare::kExact},
    {"q/pal8os2v2.bmp", Reference::kPillow, Compare::kExact},
    {"q/pal8rletrns.bmp", Reference::kMagick, Compare::kExact},
    {"q/rgb16-231.bmp", Reference::kMagick, Compare::kChannelBits},
    {"q/rgb16-3103.bmp", Reference::kMagick, Compare::kChannelBits},
    {"q/rgb16faketrns.bmp", Reference::kPillow, Compare::kExact},
    {"q/rgb24largepal.bmp", Reference::kPillow, Compare::kExact},
    {"q/rgb24lprof.bmp", Reference::kPillow, Compare::kExact},
    {"q/rgb32-111110.bmp", Reference::kMagick, Compare::kChannelBits},
    {"q/rgb32-7187.bmp", Reference::kMagick, Compare::kChannelBits},
    {"q/rgb32-xbgr.bmp", Reference::kPillow, Compare::kExact},
    {"q/rgb32fakealpha.bmp", Reference::kPillow, Compare::kExact},
    {"q/rgb32h52.bmp", Reference::kMagick, Compare::kExact},
    {"q/rgba16-1924.bmp", Reference::kMagick, Compare::kChannelBits},
    {"q/rgba16-4444.bmp", Reference::kMagick, Compare::kChannelBits},
    {"q/rgba16-5551.bmp", Reference::kPillowColoursMagickAlpha, Compare::kExactColourBits},
    {"q/rgba32-1.bmp", Reference::kPillow, Compare::kExact},
    {"q/rgba32-1010102.bmp", Reference::kMagick, Compare::kChannelBits},
    {"q/rgba32-2.bmp", Reference::kMagick, Compare::kExact},
    {"q/rgba32-61754.bmp", Reference::kMagick, Compare::kChannelBits},
    {"q/rgba32-81284.bmp", Reference::kMagick, Compare::kChannelBits},
    {"q/rgba32abf.bmp", Reference::kTwin, Compare::kExact, "q/rgba32-1.bmp"},
    {"q/rgba32h56.bmp", Reference::kMagick, Compare::kExact},
};

const std::string kSuite = BMPSUITE_DIR;

TEST_F(AnyInterop, SuiteFilesDecodeAsTheReadersThatReadThemRight) {
    if (!fileExists(kSuite + "/g/pal8.bmp")) GTEST_SKIP() << "the BMP suite is not at " << kSuite;
    // Every file of g/ is here.
    std::set<std::string> inTable;
    for (const SuiteFile& f : kSuiteFiles) inTable.insert(f.name);
    for (const std::string& name : listDirectory(kSuite + "/g")) EXPECT_TRUE(inTable.count("g/" + name)) << name;

    const bool magick = onPath("convert") && onPath("identify");
    const bool netpbm = onPath("bmptopnm");
    if (!magick) std::printf("any-bmp interop: ImageMagick is not installed, the suite files it decodes are skipped\n");
    if (!netpbm) std::printf("any-bmp interop: netpbm is not installed, the 2-bit suite files are skipped\n");
    int checked = 0;
    for (const SuiteFile& f : kSuiteFiles) {
        SCOPED_TRACE(f.name);
        const std::string path = kSuite + "/" + f.name;
        const bool needsMagick = f.reference == Reference::kMagick || f.reference == Reference::kPillowColoursMagickAlpha;
        if ((needsMagick && !magick) || (f.reference == Reference::kNetpbm && !netpbm)) continue;
        const Bytes file = readFile(path);
        Decoded colours;
        Decoded alpha;
        switch (f.reference) {
            case Reference::kPillow: colours = byPillow(python_, path); break;
            case Reference::kMagick: colours = byMagick(path); break;
            case Reference::kNetpbm: colours = byNetpbm(path); break;
            case Reference::kPillowColoursMagickAlpha:
                colours = byPillow(python_, path);
                alpha = byMagick(path);
                ASSERT_TRUE(alpha.ok) << alpha.why;
                break;
            case Reference::kTwin: colours = byPillow(python_, kSuite + "/" + f.twin); break;
        }
        ASSERT_TRUE(colours.ok) << colours.why;
        std::string why;
        int width = 0;
        int height = 0;
        const std::vector<std::uint32_t> got = ours(file, why, width, height);
        ASSERT_FALSE(got.empty()) << why;
        ASSERT_EQ(width, colours.width);
        ASSERT_EQ(height, colours.height);
        const Expected expected = expectedOf(file, colours, alpha.ok ? &alpha : nullptr);
        EXPECT_EQ(differences(got, expected, factsOf(file), f.how), "");
        ++checked;
    }
    std::printf("any-bmp interop: %d files of the BMP suite against the reader that reads each right\n", checked);
}

// Of the suite's RLE files that leave pixels undefined and that no reader
// here decodes right, every pixel is that of the uncompressed twin, or
// colour-table entry 0 where no code paints it.
TEST_F(AnyInterop, CutRleFilesAreTheirTwinOrEntryZero) {
    if (!fileExists(kSuite + "/g/pal8.bmp")) GTEST_SKIP() << "the BMP suite is not at " << kSuite;
    for (const auto& [name, twin] : std::vector<std::pair<const char*, const char*>>{
             {"q/pal8rlecut.bmp", "g/pal8.bmp"}, {"q/pal4rlecut.bmp", "g/pal4.bmp"}}) {
        SCOPED_TRACE(name);
        const Bytes file = readFile(kSuite + "/" + name);
        std::string why;
        int width = 0;
        int height = 0;
        const std::vector<std::uint32_t> got = ours(file, why, width, height);
        ASSERT_FALSE(got.empty()) << why;
        const Decoded reference = byPillow(python_, kSuite + "/" + twin);
        ASSERT_TRUE(reference.ok) << reference.why;
        ASSERT_EQ(got.size(), reference.rgba.size());
        const std::uint32_t entry0 = getU32(file, 14 + getU32(file, 14));
        std::size_t unpainted = 0;
        for (std::size_t i = 0; i < got.size(); ++i) {
            if ((got[i] & 0x00FFFFFF) == (reference.rgba[i] & 0x00FFFFFF)) continue;
            ASSERT_EQ(got[i], entry0) << "pixel " << i;
            ++unpainted;
        }
        // Whole rows are left out near the top, and the end of the picture
        // leaves the last ones.
        EXPECT_GT(unpainted, got.size() / 10);
    }
}

}  // namespace
