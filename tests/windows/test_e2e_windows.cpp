// What a run does where Windows has its own rules: text lines end in CRLF
// while picture bytes stay as they are; a destination that is a source of
// the same run, held open by another program, read-only, the null device
// or hard-linked; names in UTF-16 beyond ASCII; folders deeper than
// MAX_PATH; the ways out of --explain, written for cmd and PowerShell.
// Built on Windows only (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ops/ope.h"
#include "platform/utf16.h"
#include "support/any_bmp_bytes.h"
#include "support/bmp_bytes.h"
#include "support/pictures.h"
#include "support/run_program.h"

namespace {

std::wstring wide(const std::string& utf8) {
    std::wstring w(utf8.size() + 1, L'\0');
    const long n = utf8ToUtf16(utf8.c_str(), reinterpret_cast<char16_t*>(w.data()), w.size());
    w.resize(n < 0 ? 0 : std::size_t(n));
    return w;
}

// The long form of a full name, which reaches past MAX_PATH.
std::wstring longForm(const std::string& full) {
    std::wstring w = L"\\\\?\\" + wide(full);
    for (wchar_t& c : w) {
        if (c == L'/') c = L'\\';
    }
    return w;
}

// A source whose pixel bytes hold the line ends a text mode would change:
// 0x0A alone, 0x0D 0x0A, 0x1A (the old end-of-file mark) and 0x0D alone.
Bytes lineEndPicture() {
    const std::vector<std::uint32_t> top = {0x000A0D0A, 0x001A0A0D, 0x000D0D0A, 0x000A0A0A,
                                            0x00FF0A00, 0x000D1A0D, 0x00000A0D, 0x001A1A1A};
    return trueColorFile(24, 4, 2, top, false);
}

// The handle another program would hold on a file, closed when it goes.
struct Held {
    HANDLE h = INVALID_HANDLE_VALUE;
    Held(const std::string& path, DWORD access, DWORD share)
        : h(CreateFileW(wide(path).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~Held() {
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

TEST(E2eWindows, TextLinesEndInCrLfAndPictureBytesAreUntouched) {
    TempDir dir;
    const Bytes source = lineEndPicture();
    writeFile(dir.file("a.bmp"), source);
    const RunResult r = runRastrel({"d.bmp", "=", "not", "a.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.rawOut, "\r\n'd.bmp' = ~ 'a.bmp'\r\n\r\n");
    EXPECT_EQ(r.rawErr, "");
    // Every 0x0A, 0x0D and 0x1A of the result is where the picture puts it.
    EXPECT_EQ(readFile(dir.file("d.bmp")), wholeResultFile(kOpeNot, source, nullptr, -1));

    // The usage text and the messages are text too.
    const RunResult usage = runRastrel({"d.bmp", "="}, {dir.path()});
    EXPECT_EQ(usage.status, 1);
    std::string crlfUsage;
    for (const char c : std::string(kUsageText)) crlfUsage += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(usage.rawErr, crlfUsage);
    const RunResult help = runRastrel({"--help"});
    std::string crlfHelp;
    for (const char c : help.out) crlfHelp += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(help.rawOut, crlfHelp);
    EXPECT_NE(help.out.find("The manual: rastrel.txt, beside rastrel.exe.\n"), std::string::npos) << help.out;
    const RunResult missing = runRastrel({"d.bmp", "=", "not", "none.bmp"}, {dir.path()});
    EXPECT_EQ(missing.rawErr, "'none.bmp' open error.\r\n");
}

// The sources are open while the result replaces one of them.
TEST(E2eWindows, ADestinationThatIsASourceOfTheSameRunIsReplaced) {
    struct Case {
        const char* what;
        std::vector<std::string> words;
        OpeCode code;
        bool second;
        std::int32_t number;
    };
    const Case cases[] = {
        {"with a number", {"a.bmp", "=", "a.bmp", "add", ":1"}, kOpeAdd, false, 1},
        {"with itself", {"a.bmp", "=", "a.bmp", "sub", "a.bmp"}, kOpeSub, true, 0},
        {"as the second source", {"a.bmp", "=", "b.bmp", "exor", "a.bmp"}, kOpeExor, true, 0},
        {"not", {"a.bmp", "=", "not", "a.bmp"}, kOpeNot, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Bytes a = randomPicture({.bits = 24, .width = 37, .height = 11, .seed = 3});
        const Bytes b = randomPicture({.bits = 24, .width = 37, .height = 11, .seed = 4});
        writeFile(dir.file("a.bmp"), a);
        writeFile(dir.file("b.bmp"), b);
        const bool bFirst = c.words[2] == "b.bmp";
        const Bytes expected = wholeResultFile(c.code, bFirst ? b : a, c.second ? &a : nullptr, c.number);
        const RunResult r = runRastrel(c.words, {dir.path()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(readFile(dir.file("a.bmp")), expected);
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "b.bmp"}));  // no file moved aside or left
    }
}

// A viewer that holds the old file open, sharing it every way, does not
// stop the replacement; one that shares less (no delete) does, and the
// run then creates nothing and leaves the file as it was.
TEST(E2eWindows, ADestinationHeldOpenByAnotherProgram) {
    struct Case {
        const char* what;
        DWORD share;
        bool replaced;
    };
    const Case cases[] = {
        {"shared with nobody", 0, false},
        {"shared for reading", FILE_SHARE_READ, false},
        {"shared for reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"shared every way", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Bytes source = randomPicture({.bits = 32, .width = 5, .height = 3, .seed = 9});
        const Bytes old = filledBmp32(2, 2, 0x00123456);
        writeFile(dir.file("a.bmp"), source);
        writeFile(dir.file("d.bmp"), old);
        Held viewer(dir.file("d.bmp"), GENERIC_READ, c.share);
        ASSERT_NE(viewer.h, INVALID_HANDLE_VALUE);
        const RunResult r = runRastrel({"d.bmp", "=", "not", "a.bmp"}, {dir.path()});
        EXPECT_EQ(r.out, "\n'd.bmp' = ~ 'a.bmp'\n\n");
        // The viewer still reads the old bytes; once it lets go, the old
        // file is gone (a deleted file stays in its folder while a handle
        // holds it).
        Bytes seen(old.size());
        DWORD got = 0;
        EXPECT_TRUE(ReadFile(viewer.h, seen.data(), DWORD(seen.size()), &got, nullptr));
        EXPECT_EQ(seen, old);
        CloseHandle(viewer.h);
        viewer.h = INVALID_HANDLE_VALUE;
        if (c.replaced) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(readFile(dir.file("d.bmp")), wholeResultFile(kOpeNot, source, nullptr, -1));
        } else {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.err, "File 'd.bmp' cannot create.\n");
            EXPECT_EQ(readFile(dir.file("d.bmp")), old);
        }
        EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "d.bmp"}));
    }
}

TEST(E2eWindows, AReadOnlyDestinationIsRefusedAndKept) {
    TempDir dir;
    writeFile(dir.file("a.bmp"), trueColorFile(24, 1, 1, {0x00102030}));
    const Bytes old = filledBmp32(1, 1, 0x00ABCDEF);
    writeFile(dir.file("d.bmp"), old);
    ASSERT_TRUE(SetFileAttributesW(wide(dir.file("d.bmp")).c_str(), FILE_ATTRIBUTE_READONLY));
    const RunResult r = runRastrel({"d.bmp", "=", "not", "a.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "File 'd.bmp' cannot create.\n");
    EXPECT_EQ(readFile(dir.file("d.bmp")), old);
    EXPECT_EQ(GetFileAttributesW(wide(dir.file("d.bmp")).c_str()) & FILE_ATTRIBUTE_READONLY, DWORD(FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(hasTemporary(dir.path()));
}

TEST(E2eWindows, TheNullDeviceTakesTheResultByAnyOfItsNames) {
    for (const char* dist : {"NUL", "nul", "Nul", "\\\\.\\NUL"}) {
        SCOPED_TRACE(dist);
        TempDir dir;
        writeFile(dir.file("a.bmp"), trueColorFile(24, 1, 1, {0x00102030}));
        const RunResult r = runRastrel({dist, "=", "not", "a.bmp"}, {dir.path()});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, concat("\n'", dist, "' = ~ 'a.bmp'\n\n"));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(dir.list(), std::vector<std::string>{"a.bmp"});  // no file named NUL, no temporary file
    }
}

// Names beyond ASCII and beyond the Basic Multilingual Plane (a pair of
// UTF-16 units) are opened, made and echoed as they were typed.
TEST(E2eWindows, NamesBeyondAsciiAreOpenedMadeAndEchoedAsGiven) {
    const std::string names[][2] = {
        {"\xC3\x9C" "n\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9.bmp", "s\xC3\xB8urce.bmp"},                   // Ünïcødé.bmp
        {"\xE6\x97\xA5\xE6\x9C\xAC.bmp", "\xD0\xBA\xD0\xB0\xD1\x80\xD1\x82\xD0\xB8\xD0\xBD\xD0\xBA\xD0\xB0.bmp"},
        {"\xF0\x9F\x98\x80.bmp", "\xF0\x9D\x84\x9E.bmp"},  // an emoji and a musical symbol
    };
    for (const auto& pair : names) {
        const std::string& dist = pair[0];
        const std::string& src = pair[1];
        SCOPED_TRACE(dist);
        TempDir dir;
        const Bytes source = trueColorFile(24, 2, 1, {0x00102030, 0x00405060});
        writeFile(dir.file(src), source);
        const RunResult r = runRastrel({dist, "=", "not", src}, {dir.path()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.rawOut, concat("\r\n'", dist, "' = ~ '", src, "'\r\n\r\n"));
        EXPECT_EQ(readFile(dir.file(dist)), wholeResultFile(kOpeNot, source, nullptr, -1));
        std::vector<std::string> both{dist, src};
        std::sort(both.begin(), both.end());
        EXPECT_EQ(dir.list(), both);
        // A missing one is named as typed in its message too.
        const RunResult missing = runRastrel({dist, "=", "not", "\xC3\x9C-none.bmp"}, {dir.path()});
        EXPECT_EQ(missing.err, "'\xC3\x9C-none.bmp' open error.\n");
    }
}

// A name the program takes (259 bytes at most) works in a folder of any
// depth, also where the full name is far longer than MAX_PATH.
TEST(E2eWindows, NamesInAFolderDeeperThanMaxPath) {
    TempDir dir;
    // The run's current folder stays short (a process cannot start in a
    // longer one); the names it is given reach past MAX_PATH from there.
    std::string deep;
    for (int level = 0; level < 4; ++level) {
        deep += std::string(55, char('a' + level)) + "/";
        ASSERT_TRUE(CreateDirectoryW(longForm(dir.file(deep)).c_str(), nullptr));
    }
    const std::string src = deep + "s.bmp";
    const std::string dist = deep + "d.bmp";
    ASSERT_GT(dir.file(dist).size(), std::size_t(MAX_PATH));
    ASSERT_LE(dist.size(), std::size_t(259));
    const Bytes source = trueColorFile(24, 3, 1, {0x00010203, 0x00040506, 0x00070809});
    const Bytes old = filledBmp32(1, 1, 0);
    for (const auto& [name, bytes] : {std::pair{src, &source}, std::pair{dist, &old}}) {
        const HANDLE h = CreateFileW(longForm(dir.file(name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD put = 0;
        ASSERT_TRUE(WriteFile(h, bytes->data(), DWORD(bytes->size()), &put, nullptr));
        CloseHandle(h);
    }
    const RunResult r = runRastrel({dist, "=", src, "add", ":1"}, {dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, concat("\n'", dist, "' = '", src, "' + 1 (0x1)\n\n"));

    const HANDLE h = CreateFileW(longForm(dir.file(dist)).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    Bytes written(4096);
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(h, written.data(), DWORD(written.size()), &got, nullptr));
    CloseHandle(h);
    written.resize(got);
    EXPECT_EQ(written, wholeResultFile(kOpeAdd, source, nullptr, 1));

    // What the standard library cannot remove at that depth goes here.
    for (const std::string& name : {src, dist}) EXPECT_TRUE(DeleteFileW(longForm(dir.file(name)).c_str()));
    while (!deep.empty()) {
        EXPECT_TRUE(RemoveDirectoryW(longForm(dir.file(deep)).c_str())) << deep;
        deep.erase(deep.find_last_of('/', deep.size() - 2) == std::string::npos ? 0
                                                                                 : deep.find_last_of('/', deep.size() - 2) + 1);
    }
}

// A replacement would split the file from its other names: it is written
// in place, and every name shows the result.
TEST(E2eWindows, AHardLinkedDestinationIsWrittenInPlace) {
    TempDir dir;
    const Bytes source = randomPicture({.bits = 8, .width = 9, .height = 4, .lutEntries = 256, .seed = 5});
    writeFile(dir.file("a.bmp"), source);
    writeFile(dir.file("d.bmp"), Bytes(5000, 0x77));  // longer than the result: cut at the end
    ASSERT_TRUE(CreateHardLinkW(wide(dir.file("twin.bmp")).c_str(), wide(dir.file("d.bmp")).c_str(), nullptr));
    const RunResult r = runRastrel({"d.bmp", "=", "not", "a.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    const Bytes expected = wholeResultFile(kOpeNot, source, nullptr, -1);
    EXPECT_EQ(readFile(dir.file("d.bmp")), expected);
    EXPECT_EQ(readFile(dir.file("twin.bmp")), expected);
    EXPECT_EQ(dir.list(), (std::vector<std::string>{"a.bmp", "d.bmp", "twin.bmp"}));
}

}  // namespace

// The commands of a way out are for Windows' own shells: ImageMagick as
// magick, names in double quotes, Python as python with the names as raw
// strings (a folder's backslash is no escape there), no netpbm and no
// tail; the silent refusal's line is for a console alone, so a pipe sees
// the silence it always has.
TEST(E2eWindows, WaysOutAreWrittenForItsOwnShells) {
    TempDir dir;
    ASSERT_TRUE(makeDirectory(dir.file("pics")));
    writeFile(dir.file("pics/v5.bmp"), anyBmpFile({.infoSize = 124, .width = 2, .height = 2, .bits = 24, .pixels = Bytes(16, 7)}));
    BmpFields jpeg;
    jpeg.biCompression = 4;
    writeFile(dir.file("jpeg.bmp"), bmpFile(jpeg, Bytes(8, 0)));
    const RunResult r = runRastrel({"--explain", "pics\\v5.bmp"}, {dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              "'pics\\v5.bmp' cannot be read: it has the 124-byte header (BITMAPV5HEADER); at 24 bits only the 40-byte "
              "header is read.\n"
              "  A way out: rastrel --any-bmp reads it: 24-bit, 2 x 2 pixels.\n"
              "  Another way out: make a plain BMP of it with one of\n"
              "    magick \"pics\\v5.bmp\" -compress none \"BMP3:pics\\v5-plain.bmp\"   (ImageMagick)\n"
              "    python -c \"from PIL import Image; Image.open(r'pics\\v5.bmp').save(r'pics\\v5-plain.bmp')\"   "
              "(Python; needs Pillow)\n"
              "Not every file can be read.\n");
    const RunResult inside = runRastrel({"--explain", "--any-bmp", "jpeg.bmp"}, {dir.path()});
    EXPECT_EQ(inside.out,
              "'jpeg.bmp' cannot be read: it holds a JPEG picture (compression 4), which is not read.\n"
              "  A way out: the JPEG file inside it starts at byte 54; take it out with\n"
              "    python -c \"open(r'jpeg.jpg', 'wb').write(open(r'jpeg.bmp', 'rb').read()[54:])\"\n"
              "Not every file can be read.\n");
    const RunResult silent = runRastrel({"o.bmp", "=", "not", "pics\\v5.bmp"}, {dir.path()});
    EXPECT_EQ(silent.status, 1);
    EXPECT_EQ(silent.rawOut, "");
    EXPECT_EQ(silent.rawErr, "");
}
