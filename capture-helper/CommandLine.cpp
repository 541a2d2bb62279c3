#include "capture-helper/CommandLine.h"

#include <QString>
#include <algorithm>

namespace brisma::capture {

std::string repairUtf8(std::string_view bytes) {
    // Qt's decoder turns each invalid sequence into U+FFFD and keeps everything else, NUL included.
    const QByteArray utf8 = QString::fromUtf8(bytes.data(), qsizetype(bytes.size())).toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

std::optional<Command> parseCommand(std::string_view line) {
    size_t start = line.find_first_not_of(' ');
    if (start == std::string_view::npos) return std::nullopt;
    const size_t end = line.find(' ', start);
    const std::string_view word = line.substr(start, end == std::string_view::npos ? line.npos : end - start);
    // Everything after the one blank that ends the word, further blanks included.
    std::string_view rest = end == std::string_view::npos ? std::string_view() : line.substr(end + 1);

    Command command;
    if (word == "select") {
        // An id made only of blanks names no device; treat it like a missing one.
        if (rest.find_first_not_of(' ') == std::string_view::npos) return std::nullopt;
        command.kind = Command::Kind::Select;
        command.id = std::string(rest);
    } else if (word == "record") {
        if (rest.empty()) return std::nullopt;
        const size_t lastBlank = rest.rfind(' ');
        if (lastBlank == std::string_view::npos) return std::nullopt;
        command.kind = Command::Kind::Record;
        command.path = std::string(rest.substr(0, lastBlank));
        command.sound = rest.substr(lastBlank + 1) == "1";
    } else if (word == "stop") {
        command.kind = Command::Kind::Stop;
    } else if (word == "list") {
        command.kind = Command::Kind::List;
    } else if (word == "quit") {
        command.kind = Command::Kind::Quit;
    } else {
        return std::nullopt;
    }
    return command;
}

void LineSplitter::feed(std::string_view bytes) {
    if (dropping_) {
        const size_t feed = bytes.find('\n');
        if (feed == std::string_view::npos) return;
        dropping_ = false;
        bytes.remove_prefix(feed + 1);
    }
    pending_.append(bytes);
    // The unfinished line at the end, if it has grown too long, goes now rather than at its line feed.
    const size_t lastFeed = pending_.rfind('\n');
    const size_t tail = lastFeed == std::string::npos ? 0 : lastFeed + 1;
    if (pending_.size() - tail > kMaximumLine) {
        pending_.erase(tail);
        pending_.shrink_to_fit();
        scanned_ = std::min(scanned_, pending_.size());
        dropping_ = true;
    }
}

std::optional<std::string> LineSplitter::next() {
    for (;;) {
        const size_t feed = pending_.find('\n', scanned_);
        if (feed == std::string::npos) {
            scanned_ = pending_.size();
            return std::nullopt;
        }
        size_t end = feed;
        if (end > 0 && pending_[end - 1] == '\r') --end;
        std::string line = pending_.substr(0, end);
        pending_.erase(0, feed + 1);
        scanned_ = 0;
        if (line.size() <= kMaximumLine) return line;
    }
}

std::optional<std::string> LineSplitter::finish() {
    if (dropping_) {
        dropping_ = false;
        pending_.clear();
    }
    if (pending_.empty()) return std::nullopt;
    std::string line;
    line.swap(pending_);
    scanned_ = 0;
    return line;
}

} // namespace brisma::capture
