#pragma once

// Why a save, a deletion or a request failed, in the codes the controller reacts to, with the sentence a
// user is shown for the codes it has no answer of its own for.

#include <QString>

namespace brisma::sync {

struct SyncError {
    enum Code {
        none = 0,
        internalError = 1,
        networkUnavailable = 3,
        networkFailure = 4,
        serviceUnavailable = 6,
        requestRateLimited = 7,
        notAuthenticated = 9,
        permissionFailure = 10,
        unknownItem = 11,
        invalidArguments = 12,
        serverRecordChanged = 14,
        serverRejectedRequest = 15,
        zoneBusy = 23,
        quotaExceeded = 25,
        zoneNotFound = 26,
    };

    Code code = none;
    QString message;

    static SyncError of(Code code);
    // The engine keeps such a change pending and tries again after a pause.
    bool isTransient() const;
    explicit operator bool() const { return code != none; }

    // The code of a server's answer: the network error (0 when the request got an answer), the HTTP status
    // and the JSON body's "reason". `onDocument` says the request named a document, so that a 404 tells a
    // missing database from a missing document.
    static Code classify(int networkError, int httpStatus, const QString& reason, bool onDocument);
};

} // namespace brisma::sync
