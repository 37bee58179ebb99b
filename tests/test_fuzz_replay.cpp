// The fuzz targets' checks over the seed files, the BMP suite and every
// input the fuzzers once broke on, in the ordinary and the sanitizer build
// (where a read outside a source or a leak fails the test). A breach of
// what callers rely on aborts, as it does under the fuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/calc_one.h"
#include "fuzz/load_one.h"
#include "support/run_program.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (e.is_regular_file() && e.path().filename() != "README") files.push_back(e.path().string());
    }
    return files;
}

std::vector<std::string> sourceFiles() {
    std::vector<std::string> files = filesIn(RASTREL_SOURCE_DIR "/fuzz/seeds");
    for (const char* folder : {"/g", "/q", "/b"}) {
        for (const std::string& f : filesIn(BMPSUITE_DIR + std::string(folder))) files.push_back(f);
    }
    return files;
}

// The 12-byte head of a calculation input (see calc_one.h).
Bytes calcInput(std::uint8_t ope, std::uint8_t form, std::uint32_t number, std::uint32_t firstLength,
                std::uint8_t band, std::uint8_t threads, const Bytes& files) {
    Bytes in(fuzz::calc::kPrefix, 0);
    in[0] = ope;
    in[1] = form;
    putU32(in, 2, number);
    putU32(in, 6, firstLength);
    in[10] = band;
    in[11] = threads;
    in.insert(in.end(), files.begin(), files.end());
    return in;
}

// The files of one regressions folder; the folder must hold some.
std::vector<std::string> regressions(const char* target) {
    const std::string dir = std::string(RASTREL_SOURCE_DIR "/fuzz/regressions/") + target;
    EXPECT_TRUE(fs::is_directory(dir)) << dir << " is missing";
    const std::vector<std::string> files = filesIn(dir);
    EXPECT_FALSE(files.empty()) << dir << " holds no input";
    return files;
}

TEST(FuzzReplay, SeedsAndSuiteThroughTheLoadChecks) {
    const std::vector<std::string> files = sourceFiles();
    ASSERT_FALSE(files.empty());
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        const Bytes bytes = readFile(f);
        fuzz::loadOne(bytes.data(), bytes.size());
    }
}

// Every operator and form, with bands of 1 to 64 pixels varying from case
// to case, every fourth case on 2, 3 or 4 threads.
TEST(FuzzReplay, EveryOperatorAndFormOverTheSeedsAndSuite) {
    unsigned n = 0;
    for (const std::string& f : sourceFiles()) {
        SCOPED_TRACE(f);
        const Bytes bytes = readFile(f);
        Bytes twice = bytes;
        twice.insert(twice.end(), bytes.begin(), bytes.end());
        for (std::uint8_t ope = 0; ope < 11; ++ope) {
            for (std::uint8_t form = 0; form < 3; ++form) {
                const auto band = std::uint8_t(n * 7);
                const auto threads = std::uint8_t(n % 4 == 0 ? 1 + n / 4 % 3 : 0);
                ++n;
                const Bytes in =
                    form == 1 ? calcInput(ope, form, 0x00808080, std::uint32_t(bytes.size()), band, threads, twice)
                              : calcInput(ope, form, 0x00808080, 0, band, threads, bytes);
                fuzz::calcOne(in.data(), in.size());
            }
        }
    }
}

TEST(FuzzReplay, InputsTheLoadFuzzerOnceBrokeOn) {
    for (const std::string& f : regressions("load")) {
        SCOPED_TRACE(f);
        const Bytes bytes = readFile(f);
        fuzz::loadOne(bytes.data(), bytes.size());
    }
}

TEST(FuzzReplay, InputsTheCalculationFuzzerOnceBrokeOn) {
    for (const std::string& f : regressions("calc")) {
        SCOPED_TRACE(f);
        const Bytes bytes = readFile(f);
        fuzz::calcOne(bytes.data(), bytes.size());
    }
}

}  // namespace
