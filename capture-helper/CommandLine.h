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
// with it. Bytes after the last line feed wait for more input or for finish().
class LineSplitter {
public:
    void feed(std::string_view bytes);
    std::optional<std::string> next();
    // At end of input: the final line without a line feed, if there is one.
    std::optional<std::string> finish();

private:
    std::string m_pending;
    size_t m_scanned = 0;
};

} // namespace brisma::capture
