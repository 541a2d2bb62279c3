#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brisma::capture {

// One command read from the application. Only the members that the command uses are set.
struct Command {
    enum class Kind { Select, Record, Stop, List, Quit };
    Kind kind = Kind::Stop;
    std::string id;   // Select
    std::string path; // Record
    bool sound = false;

    bool operator==(const Command&) const = default;
};

// Replaces every byte sequence that is not valid UTF-8 with U+FFFD.
std::string repairUtf8(std::string_view bytes);

// Splits one line (line end already removed, UTF-8 repaired) into a command. Lines that are empty, unknown,
// or lack a required argument give nothing.
std::optional<Command> parseCommand(std::string_view line);

// Cuts a byte stream into lines ending in a line feed; a carriage return right before the line feed goes
// with it. Bytes after the last line feed wait for more input or for finish(). A line longer than
// kMaximumLine is dropped whole (cutting it could turn it into another command), and its bytes are not
// kept while they stream in, so no input can grow the helper's memory without bound.
class LineSplitter {
public:
    // Far above any command the application sends (a path is at most 4096 bytes).
    static constexpr size_t kMaximumLine = 64 * 1024;

    void feed(std::string_view bytes);
    std::optional<std::string> next();
    // At end of input: the final line without a line feed, if there is one.
    std::optional<std::string> finish();
    size_t buffered() const { return pending_.size(); }

private:
    std::string pending_;
    size_t scanned_ = 0;
    bool dropping_ = false; // inside a line that was too long, until its line feed
};

} // namespace brisma::capture
