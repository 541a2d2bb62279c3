#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace brisma::updater {

// Unpacks a verified release archive (tar, optionally compressed) into an empty folder, refusing before
// anything is written an archive that would place something outside it: an absolute path, a ".." segment,
// a link (symbolic or hard) that leads out, or an entry that is neither file, folder nor link. Sizes are
// bounded. Files keep their executable bit; nothing is writable by group or others, nothing setuid. Runs on
// any thread; `progress` is called from it.
struct ArchiveUnpacker {
    qint64 maxTotalSize = qint64(8) << 30;
    int maxEntries = 200000;
    std::function<void(double)> progress;
    const std::atomic<bool>* cancelled = nullptr;

    // Nothing on success, else the sentence for the user. `folder` must exist and be empty.
    std::optional<QString> unpack(const char* data, qint64 size, const QString& folder) const;

    static inline const QString kOutside = QStringLiteral(
        "The update contains a file that would be placed outside Brisma\u2019s folder, so it wasn\u2019t installed.");
    static inline const QString kUnsupported = QStringLiteral(
        "The update contains a file of a kind Brisma doesn\u2019t install, so it wasn\u2019t installed.");
    static inline const QString kTooLarge =
        QStringLiteral("The update is larger than Brisma allows, so it wasn\u2019t installed.");
    static inline const QString kDamaged =
        QStringLiteral("The update\u2019s archive is damaged, so it wasn\u2019t installed.");
    static inline const QString kNotWritten =
        QStringLiteral("The update couldn\u2019t be unpacked: %1");
};

} // namespace brisma::updater
