// An owned file descriptor, closed when it goes.
#pragma once

// Closes fd; gives false when the close reports an error (a write may fail
// only there). Each system's file layer defines it.
bool closeDescriptor(int fd);

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1) {
        if (fd_ >= 0) (void)closeDescriptor(fd_);
        fd_ = fd;
    }
    // Closes now and tells whether the close succeeded.
    bool close() {
        const int fd = release();
        return fd < 0 || closeDescriptor(fd);
    }

private:
    int fd_ = -1;
};
