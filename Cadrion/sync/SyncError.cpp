/*
 * Turns the outcome of a request into one error code, and a code into its sentence and its retry
 * rule. classify looks at the HTTP status first and uses the network error only when there was no
 * status. isTransient then decides what the sender does with a failed record change: a transient
 * one stays pending, another one leaves the list.
 */
#include "Cadrion/sync/SyncError.h"

#include <QNetworkReply>

namespace brisma::sync {

namespace {

QString sentence(SyncError::Code code) {
    switch (code) {
    case SyncError::none: return {};
    case SyncError::networkUnavailable: return QStringLiteral("The sync server can't be reached.");
    case SyncError::networkFailure: return QStringLiteral("The connection to the sync server failed.");
    case SyncError::serviceUnavailable: return QStringLiteral("The sync server is unavailable right now.");
    case SyncError::requestRateLimited: return QStringLiteral("The sync server asked to wait before syncing more.");
    case SyncError::notAuthenticated:
        return QStringLiteral("The sync server didn't accept the user name and password.");
    case SyncError::permissionFailure:
        return QStringLiteral("The sync server doesn't allow this user to change the recordings.");
    case SyncError::unknownItem: return QStringLiteral("The recording no longer exists on the sync server.");
    case SyncError::invalidArguments: return QStringLiteral("The sync server rejected a recording's data.");
    case SyncError::serverRecordChanged: return QStringLiteral("The recording was changed on another device.");
    case SyncError::zoneBusy: return QStringLiteral("The sync server is busy.");
    case SyncError::quotaExceeded: return QStringLiteral("The sync server's storage is full.");
    case SyncError::zoneNotFound: return QStringLiteral("The recordings' database is missing on the sync server.");
    case SyncError::serverRejectedRequest: return QStringLiteral("The sync server rejected the request.");
    case SyncError::internalError: break;
    }
    // Reached by internalError and by any value outside the enum, so every code but none has a
    // sentence.
    return QStringLiteral("Syncing failed because of an internal error.");
}

bool namesMissingDatabase(const QString& reason) {
    // CouchDB says "Database does not exist.", PouchDB servers "no_db_file".
    return reason == QLatin1String("no_db_file") || reason.contains(QLatin1String("Database does not exist"));
}

} // namespace

SyncError SyncError::of(Code code) { return {code, sentence(code)}; }

bool SyncError::isTransient() const {
    switch (code) {
    case networkUnavailable:
    case networkFailure:
    case serviceUnavailable:
    case requestRateLimited:
    case zoneBusy: return true;
    default: return false;
    }
}

SyncError::Code SyncError::classify(int networkError, int httpStatus, const QString& reason, bool onDocument) {
    // Status 0 means no HTTP answer arrived. If the network reports no error either, the cause is
    // unknown and the code is internalError, which is not retried as transient.
    if (httpStatus == 0) {
        switch (networkError) {
        case QNetworkReply::NoError: return internalError;
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::TemporaryNetworkFailureError: return networkUnavailable;
        default: return networkFailure;
        }
    }
    if (httpStatus >= 200 && httpStatus < 300) return none;
    switch (httpStatus) {
    case 400: return invalidArguments;
    case 401: return notAuthenticated;
    case 403: return permissionFailure;
    // With onDocument, a 404 with reason "no_db_file" gives zoneNotFound and one with "missing"
    // gives unknownItem. Without it the reason is ignored. The difference matters: on zoneNotFound
    // the sender forgets the zone and its token.
    case 404: return (!onDocument || namesMissingDatabase(reason)) ? zoneNotFound : unknownItem;
    case 409: return serverRecordChanged;
    // For a zone save, sendZoneChanges takes 412 as success before it asks for an error.
    case 412: return serverRecordChanged;
    case 413:
    // Has to be matched before the general test for 500 and up, which would make a full server
    // transient and keep the change pending.
    case 507: return quotaExceeded;
    case 408: return networkFailure;
    case 429: return requestRateLimited;
    default: break;
    }
    // So 500 and 503 are transient, while statuses left over below 500, such as 405 or an
    // unfollowed 302, end as a lasting rejection.
    if (httpStatus >= 500) return serviceUnavailable;
    return serverRejectedRequest;
}

} // namespace brisma::sync
