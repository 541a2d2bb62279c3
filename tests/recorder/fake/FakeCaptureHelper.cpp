// A stand-in for BrismaCapture that the tests drive: every byte written into the FIFO named by
// BRISMA_FAKE_FEED goes to standard output unchanged (closing the FIFO ends the output), and every command
// line read from standard input is appended to the file BRISMA_FAKE_LOG. It leaves on "quit" or the end of
// its input, unless BRISMA_FAKE_STUBBORN is set: then it stays until it is killed.
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>

int main() {
    const char* feed = std::getenv("BRISMA_FAKE_FEED");
    const char* log = std::getenv("BRISMA_FAKE_LOG");
    const bool stubborn = std::getenv("BRISMA_FAKE_STUBBORN") != nullptr;
    if (!feed || !log) return 2;

    std::thread relay([feed] {
        const int in = ::open(feed, O_RDONLY);
        // Tells the test that closing its end of the FIFO now reaches us as the end of the feed.
        const int note = ::open(std::getenv("BRISMA_FAKE_LOG"), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (note >= 0 && ::write(note, "#open\n", 6) < 0) _exit(3);
        if (note >= 0) ::close(note);
        char buffer[65536];
        ssize_t n;
        while (in >= 0 && (n = ::read(in, buffer, sizeof buffer)) > 0) {
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(1, buffer + done, size_t(n - done));
                if (w <= 0) _exit(0);
                done += w;
            }
        }
        _exit(0);
    });

    const int out = ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0644);
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::string entry = line + "\n";
        if (::write(out, entry.data(), entry.size()) < 0) break;
        if (line == "quit" && !stubborn) _exit(0);
    }
    if (!stubborn) _exit(0);
    for (;;)
        ::pause();
}
