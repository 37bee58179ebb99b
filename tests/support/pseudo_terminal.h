// A pseudo-terminal for the tests that need one (POSIX only): its two ends,
// the other end's name, and what came out on it. A system or a chroot
// without /dev/pts mounted has none to give: the test says so and skips.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

struct PseudoTerminal {
    int master = -1;
    int slave = -1;
    std::string slaveName;
    std::string missing;  // why there is none; empty when both ends are open

    PseudoTerminal() {
        const auto why = [this](const char* call) {
            missing = std::string(call) + " failed: " + std::strerror(errno) + " (is /dev/pts mounted?)";
        };
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0) {
            why("posix_openpt");
            return;
        }
        (void)fcntl(master, F_SETFD, FD_CLOEXEC);
        if (grantpt(master) != 0) {
            why("grantpt");
            return;
        }
        if (unlockpt(master) != 0) {
            why("unlockpt");
            return;
        }
        const char* name = ptsname(master);
        if (name == nullptr) {
            why("ptsname");
            return;
        }
        slaveName = name;
        slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (slave < 0) {
            why("opening the terminal's other end");
            return;
        }
    }
    ~PseudoTerminal() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // The terminal shows what is written to it byte for byte: no carriage
    // return before a line's end, no echo, no signals.
    bool makeRaw() const {
        termios t {};
        if (tcgetattr(slave, &t) != 0) return false;
        cfmakeraw(&t);
        return tcsetattr(slave, TCSANOW, &t) == 0;
    }

    // What has been written to the terminal since the last call. The
    // system hands a write on to this end a moment later, later still on
    // a loaded machine: the first byte is waited for up to five seconds,
    // then the bytes are taken until none has come for a tenth of a second.
    std::string shown() const {
        std::string bytes;
        char buffer[4096];
        pollfd p {master, POLLIN, 0};
        while (poll(&p, 1, bytes.empty() ? 5000 : 100) == 1 && (p.revents & POLLIN) != 0) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, std::size_t(n));
        }
        return bytes;
    }
};
