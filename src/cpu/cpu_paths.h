// The code paths a pixel loop may take, by the instructions they need.
//
// A pixel loop that has faster forms lists them in a table of PathChoice,
// plain first and then by rising need; bestPath picks the last one this
// CPU can run. Callers pick once (a function-local static), never per row
// or per pixel. Every form of a loop gives the same bytes as its plain
// form; the tests run every form the CPU has against it.
//
// Which forms a build has is a matter of its processor, chosen by the
// build's source list: on x86-64 the files named *_x86.cpp (the vector
// forms, and the query below through the compiler's CPU builtins), on
// every other processor the files named *_plain.cpp (the plain forms
// alone). Nothing here asks the operating system.
#pragma once

#include <span>

enum class CpuPath {
    kPlain,  // portable C++
    kSse2,   // the x86-64 baseline: present wherever the program runs on x86-64
    kSsse3,  // byte shuffles, detected at run time
    kAvx2,   // 256-bit integer vectors, detected at run time
    kAvx512Vbmi,  // 512-bit vectors with byte permutes (AVX-512 F, BW and VBMI), detected at run time
};

// Whether this CPU (and this build) can run the path.
bool cpuHasPath(CpuPath path);
const char* cpuPathName(CpuPath path);

template <class Form>
struct PathChoice {
    CpuPath path;
    Form form;  // the function that needs the path
};

// The last form in choices (plain first) that this CPU can run.
template <class Form>
Form bestPath(std::span<const PathChoice<Form>> choices) {
    Form best = choices[0].form;
    for (const PathChoice<Form>& c : choices) {
        if (cpuHasPath(c.path)) best = c.form;
    }
    return best;
}
