#pragma once

#include <QString>

namespace brisma {

// The sync state the interface shows. `failed` carries a sentence for the user, shown unchanged.
struct CloudSyncStatus {
    enum class Kind { failed, off, noAccount, syncing, upToDate };
    Kind kind = Kind::off;
    QString message; // failed only

    static CloudSyncStatus failed(const QString& sentence) { return {Kind::failed, sentence}; }
    static CloudSyncStatus off() { return {Kind::off, {}}; }
    static CloudSyncStatus noAccount() { return {Kind::noAccount, {}}; }
    static CloudSyncStatus syncing() { return {Kind::syncing, {}}; }
    static CloudSyncStatus upToDate() { return {Kind::upToDate, {}}; }

    friend bool operator==(const CloudSyncStatus& a, const CloudSyncStatus& b) {
        return a.kind == b.kind && (a.kind != Kind::failed || a.message == b.message);
    }
};

// Progress of a restore of the user's projects from the server.
struct CloudSyncRestore {
    enum class Kind { restoring, finished, idle, checking, nothingFound };
    Kind kind = Kind::idle;
    int done = 0;     // restoring
    int total = 0;    // restoring
    int restored = 0; // finished

    static CloudSyncRestore restoring(int done, int total) { return {Kind::restoring, done, total, 0}; }
    static CloudSyncRestore finished(int restored) { return {Kind::finished, 0, 0, restored}; }
    static CloudSyncRestore idle() { return {}; }
    static CloudSyncRestore checking() { return {Kind::checking, 0, 0, 0}; }
    static CloudSyncRestore nothingFound() { return {Kind::nothingFound, 0, 0, 0}; }

    // A restore is under way: looking for projects or downloading them.
    bool isRunning() const { return kind == Kind::restoring || kind == Kind::checking; }

    friend bool operator==(const CloudSyncRestore& a, const CloudSyncRestore& b) {
        if (a.kind != b.kind) return false;
        if (a.kind == Kind::restoring) return a.done == b.done && a.total == b.total;
        if (a.kind == Kind::finished) return a.restored == b.restored;
        return true;
    }
};

} // namespace brisma
