#pragma once

// Stands in for a full disk while the object lives: no file of this process may grow past `bytes`
// (RLIMIT_FSIZE), and a write that would is refused with "File too large" instead of a signal.

#include <csignal>
#include <sys/resource.h>

namespace brisma::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved_;
        small.rlim_cur = bytes;
        on_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool on() const { return on_; }

private:
    struct rlimit saved_ {};
    void (*previousHandler_)(int) = nullptr;
    bool on_ = false;
};

} // namespace brisma::test
