#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <optional>

class QIODevice;

namespace brisma::updater {

// One HTTPS GET with libcurl into a device, for the feed and the archives. Blocking: run it off the GUI
// thread. Redirections are followed only to https addresses that `mayRedirectTo` allows; nothing is kept
// between transfers (no cookies, no cache).
struct HttpsTransfer {
    QUrl url;
    QString extraCAFile;                       // PEM bundle trusted besides the system's; empty: none
    std::function<bool(const QUrl&)> mayRedirectTo = [](const QUrl&) { return true; };
    qint64 maxLength = 1 << 20;                // more ends the transfer
    std::optional<qint64> exactLength;         // the body must be exactly this long
    std::function<void(qint64)> received;      // each piece written, from the transferring thread
    const std::atomic<bool>* cancelled = nullptr;
    int idleTimeoutSeconds = 30;

    enum class Outcome { done, unreachable, refusedRedirect, wrongLength, cutOff, notWritten, cancelled };
    struct Result {
        Outcome outcome = Outcome::unreachable;
        QString detail; // libcurl's words, for the log
    };
    Result run(QIODevice& into) const;
};

} // namespace brisma::updater
