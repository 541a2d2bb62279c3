// BrismaCapture: the helper through which the application reaches a cabled phone. Commands arrive as lines
// on standard input; answers leave as frames on standard output.
#include "capture-helper/CommandLine.h"
#include "capture-helper/DeviceDiscovery.h"
#include "capture-helper/DeviceWatcher.h"
#include "capture-helper/Frame.h"
#include "capture-helper/Recorder.h"

#include <QCoreApplication>
#include <QTimer>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

using namespace brisma::capture;

namespace {

Recorder* recorder = nullptr;

std::vector<DeviceEntry> deviceEntries() {
    std::vector<DeviceEntry> entries;
    for (const CaptureDevice& device : discoverDevices())
        entries.push_back({device.id, device.name});
    return entries;
}

void sendDevices() {
    sendFrame('D', devicesJson(deviceEntries()));
}

// At start-up: a list now, and while no phone is there, up to `tries` more half a second apart.
void waitForDevices(int tries) {
    sendDevices();
    if (tries > 0 && discoverDevices().empty())
        QTimer::singleShot(500, Qt::PreciseTimer, qApp, [tries] { waitForDevices(tries - 1); });
}

void handleCommand(const Command& command) {
    switch (command.kind) {
    case Command::Kind::Select:
        recorder->select(command.id);
        break;
    case Command::Kind::Record:
        recorder->record(command.path, command.sound);
        break;
    case Command::Kind::Stop:
        recorder->stop();
        break;
    case Command::Kind::List:
        sendDevices();
        break;
    case Command::Kind::Quit:
        // No destructor may run while capture threads still do: leave at once, the movie unfinished.
        ::_exit(0);
    }
}

void readCommands() {
    LineSplitter splitter;
    char buffer[65536];
    // Lines are split here, so only real commands wait for the main thread: a flood of blank or unknown
    // lines queues nothing.
    auto hand = [](const std::string& line) {
        std::optional<Command> command = parseCommand(repairUtf8(line));
        if (!command) return;
        QMetaObject::invokeMethod(
            qApp, [command = std::move(*command)] { handleCommand(command); }, Qt::QueuedConnection);
    };
    for (;;) {
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            if (std::optional<std::string> last = splitter.finish()) hand(*last);
            // End of input ends the helper at once, without waiting for commands still queued.
            ::_exit(0);
        }
        splitter.feed(std::string_view(buffer, size_t(count)));
        while (std::optional<std::string> line = splitter.next())
            hand(*line);
    }
}

} // namespace

int main(int argc, char** argv) {
    // Standard output carries frames only and nothing goes to standard error.
    av_log_set_level(AV_LOG_QUIET);
    qputenv("QT_LOGGING_RULES", "*=false");
    QCoreApplication app(argc, argv);

    static Recorder capture;
    recorder = &capture;
    DeviceWatcher watcher([] { sendDevices(); });

    std::thread(readCommands).detach();
    waitForDevices(20);
    return app.exec();
}
