// Children, temporary directories and files on Windows: CreateProcessW with
// pipes for both streams, read as they fill; names in UTF-16.
#include "support/run_program.h"

#include <windows.h>

#include <psapi.h>

#include <cstdint>
#include <filesystem>
#include <random>

#include "platform/utf16.h"

namespace {

// UTF-16 needs at most one unit for each UTF-8 byte, so size + 1 units hold the result and a
// terminator. A negative return becomes an empty string, which the Win32 calls below then get as
// the name.
std::wstring wide(const std::string& utf8) {
    std::wstring w(utf8.size() + 1, L'\0');
    const long n = utf8ToUtf16(utf8.c_str(), reinterpret_cast<char16_t*>(w.data()), w.size());
    w.resize(n < 0 ? 0 : std::size_t(n));
    return w;
}

// One UTF-16 unit becomes at most three UTF-8 bytes (a surrogate pair gives four for two units),
// hence the factor 3.
std::string narrow(const std::wstring& w) {
    std::string s(w.size() * 3 + 1, '\0');
    const long n = utf16ToUtf8(reinterpret_cast<const char16_t*>(w.data()), w.size(), s.data(), s.size());
    s.resize(n < 0 ? 0 : std::size_t(n));
    return s;
}

// One word of a command line as the C runtime's parser splits it again:
// quoted when it holds a blank or is empty, backslashes doubled before a quote.
void appendQuoted(std::wstring& line, const std::wstring& word) {
    if (!line.empty()) line += L' ';
    // An empty word has to take the quoted path, or it would vanish from the line. A word with
    // backslashes but no blank or quote goes in as it is, since backslashes are special only
    // before a quote.
    if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += word;
        return;
    }
    line += L'"';
    std::size_t slashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Before a quote the run is doubled and one more escapes the quote: a\"b has one backslash
        // there, so 1 * 2 + 1 = 3 are written. Before other characters the run stays as it was.
        line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        line += c;
    }
    // The closing quote follows, so a trailing run is doubled too; otherwise a folder name ending
    // in a backslash would escape that quote and swallow the next word.
    line.append(slashes * 2, L'\\');
    line += L'"';
}

// The text of a stream: "\r\n" made "\n", as a POSIX system writes lines.
std::string asText(const std::string& raw) {
    std::string text;
    text.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A '\r' without '\n' after it is kept, also at the very end, where its '\n' may not have
        // been read yet.
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text += raw[i];
    }
    return text;
}

HANDLE inheritable(HANDLE h) {
    if (h != INVALID_HANDLE_VALUE) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

}  // namespace

// An early return sets no member; the destructor, reap() and wait() take a null process_ as "no
// child".
Child::Child(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
    // No counterpart of an rlimit or a signal: such a test does not run here.
    if (options.fileSizeLimit >= 0 || options.addressSpaceLimit >= 0 || !options.ignoredSignals.empty()) return;
    // The pipe ends are made not inheritable, and inheritable() later marks just the handles the
    // child is given. A write end left out by stdoutFile or mergeOutput thus stays here, and its
    // pipe ends as soon as it is closed below.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, FALSE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &sa, 0)) return;
    if (!CreatePipe(&errRead, &errWrite, &sa, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return;
    }
    HANDLE out = outWrite;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (!options.stdoutFile.empty()) {
        file = CreateFileW(wide(options.stdoutFile).c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        // If the file could not be created, out is invalid, the start loop is skipped and the
        // cleanup of a failed start runs.
        out = file;
    }
    // Reading NUL gives end of file at once, so a child that reads stdin does not wait for the
    // console.
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inheritable(in);
    si.hStdOutput = inheritable(out);
    // With mergeOutput both streams share one handle, so stderr also follows stdout into
    // stdoutFile.
    si.hStdError = inheritable(options.mergeOutput ? out : errWrite);
    std::wstring line;
    // The line is built from args alone: args[0] is what the child sees as argv[0], while program
    // names the image to start.
    for (const std::string& a : args) appendQuoted(line, wide(a));
    const std::wstring dir = wide(options.workDir);
    PROCESS_INFORMATION pi{};
    // Under Wine on a loaded machine a start can fail for a moment: it is
    // tried again a few times before the test sees no child at all.
    bool started = false;
    // The waits are 100, 200, 300 and 400 ms, one second in all before giving up.
    for (int attempt = 0; out != INVALID_HANDLE_VALUE && !started && attempt < 5; ++attempt) {
        if (attempt > 0) Sleep(DWORD(100 * attempt));
        // CreateProcessW may write into the command line, so it gets the string's own buffer.
        // Handle inheritance must be TRUE for the three standard handles to reach the child.
        started = CreateProcessW(wide(program).c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 dir.empty() ? nullptr : dir.c_str(), &si, &pi);
    }
    // The child has its copies; ours close, so the pipes end when it does.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    if (!started) {
        CloseHandle(outRead);
        CloseHandle(errRead);
        return;
    }
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    pid_ = pi.dwProcessId;
    pipes_[0] = outRead;
    pipes_[1] = errRead;
}

// A child still running is killed. TerminateProcess only starts the end, so the wait follows:
// after it the child's handles are closed and its files can be deleted.
Child::~Child() {
    if (process_ != nullptr) {
        if (!ended_) {
            TerminateProcess(HANDLE(process_), 1);
            WaitForSingleObject(HANDLE(process_), INFINITE);
        }
        CloseHandle(HANDLE(process_));
    }
    for (void* p : pipes_) {
        if (p != nullptr) CloseHandle(HANDLE(p));
    }
}

// Looks without waiting; the argument is unused. The first success stores the results and sets
// ended_, so later calls answer from there.
bool Child::reap(int) {
    if (ended_) return true;
    if (process_ == nullptr || WaitForSingleObject(HANDLE(process_), 0) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(HANDLE(process_), &code);
    // This is the plain exit code, not a POSIX wait status; a crash code such as 0xC0000005
    // becomes a negative int.
    wstatus_ = int(code);
    PROCESS_MEMORY_COUNTERS memory{};
    if (GetProcessMemoryInfo(HANDLE(process_), &memory, sizeof memory)) {
        maxRssKiB_ = long(memory.PeakWorkingSetSize / 1024);
    }
    ended_ = true;
    return true;
}

// Returns once a round has read bytes or closed a pipe, when both pipes are closed, or at the
// timeout. A negative timeout means no limit, and 0 means a single look.
void Child::collect(int timeoutMs) {
    // Pipes have no poll: each is looked at, and read where it holds bytes.
    const ULONGLONG until = GetTickCount64() + ULONGLONG(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        bool any = false;
        for (int i = 0; i < 2; ++i) {
            if (pipes_[i] == nullptr) continue;
            DWORD ready = 0;
            if (!PeekNamedPipe(HANDLE(pipes_[i]), nullptr, 0, nullptr, &ready, nullptr)) {
                CloseHandle(HANDLE(pipes_[i]));  // the writer is gone: the stream ended
                pipes_[i] = nullptr;
                any = true;
                continue;
            }
            // ReadFile on an empty pipe would block, and meanwhile the child could stall on the
            // other one once that is full.
            if (ready == 0) continue;
            char buf[65536];
            DWORD got = 0;
            if (ReadFile(HANDLE(pipes_[i]), buf, ready < sizeof buf ? ready : DWORD(sizeof buf), &got, nullptr) && got > 0) {
                shown_[i].append(buf, got);
                any = true;
            }
        }
        if (any || (pipes_[0] == nullptr && pipes_[1] == nullptr)) return;
        if (timeoutMs >= 0 && GetTickCount64() >= until) return;
        Sleep(1);
    }
}

// The whole output is converted and searched again after each read, so a text or "\r\n" split
// between two reads is still found. False means stdout ended without it.
bool Child::readOutputUntil(const std::string& text) {
    while (asText(shown_[0]).find(text) == std::string::npos) {
        if (pipes_[0] == nullptr) return false;
        collect(-1);
    }
    return true;
}

// Reads no pipe: a child blocked on a full one does not end until collect() or wait() empties it.
bool Child::ended() { return pid_ > 0 && reap(0); }

// Both pipes are drained to their end before the process is waited for; the other way round, a
// child with more output than a pipe holds would never exit.
RunResult Child::wait() {
    RunResult result;
    if (process_ == nullptr) return result;
    while (pipes_[0] != nullptr || pipes_[1] != nullptr) collect(-1);
    WaitForSingleObject(HANDLE(process_), INFINITE);
    if (!reap(0)) return result;
    result.status = wstatus_;
    result.rawOut = shown_[0];
    result.rawErr = shown_[1];
    result.out = asText(shown_[0]);
    result.err = asText(shown_[1]);
    result.maxRssKiB = maxRssKiB_;
    return result;
}

TempDir::TempDir() {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, base);
    // Zero is a failure, and more than MAX_PATH means the buffer was too small. path_ then stays
    // unset and the destructor removes nothing.
    if (n == 0 || n > MAX_PATH) return;
    std::random_device seed;
    std::mt19937_64 draw(seed() ^ (std::uint64_t(GetCurrentProcessId()) << 32) ^ GetTickCount64());
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "rastrel-test-";
        for (int i = 0; i < 6; ++i) name += kLetters[draw() % (sizeof kLetters - 1)];
        std::string path = narrow(std::wstring(base, n)) + name;
        // Creation fails if the name exists, so success proves the directory is new; otherwise
        // another name is drawn.
        if (CreateDirectoryW(wide(path).c_str(), nullptr)) {
            path_ = path;
            return;
        }
    }
}

TempDir::~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Read-only files and folders are removable once they are not.
    for (auto it = std::filesystem::recursive_directory_iterator(fsPath(path_), ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // The prefix lifts the MAX_PATH limit but takes no relative path, hence absolute().
        const std::wstring name = L"\\\\?\\" + std::filesystem::absolute(it->path(), ec).wstring();
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            SetFileAttributesW(name.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
        }
    }
    std::filesystem::remove_all(fsPath(path_), ec);
}

// Opens an existing file and never creates one. Sharing read, write and delete lets it be cut
// while a test still holds it open, if that handle's own sharing allows it.
bool resizeFile(const std::string& path, long long size) {
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER at{};
    at.QuadPart = size;
    const bool ok = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    // CloseHandle stands first so that the handle is closed even when the resize failed.
    return CloseHandle(h) && ok;
}

bool makeDirectory(const std::string& path) { return CreateDirectoryW(wide(path).c_str(), nullptr) != 0; }
