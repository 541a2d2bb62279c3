#pragma once

#include "Cadrion/updates/UpdateResult.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <utility>

namespace brisma {

// One HTTPS GET with libcurl, for small documents. Nothing is kept between requests: no cookies, no cache,
// no stored credentials. Redirections are followed only to https addresses; a redirection elsewhere ends the
// request with that redirection as the answer, unfollowed. Blocking: call it away from the GUI thread.
struct HttpsRequest {
    QUrl url; // https only
    QList<std::pair<QByteArray, QByteArray>> headers; // the request's only header fields besides Host
    QString extraCAFile;        // PEM bundle trusted besides the system's; empty: none
    int idleTimeoutMs = 8000;   // no progress for this long ends the request
    int totalTimeoutMs = 10000; // the whole request, redirections included
    qsizetype maxBody = 16384;  // a longer body ends the transfer as soon as it is seen
    int maxRedirects = 16;
};

struct HttpsResponse {
    long status = 0;
    QUrl url;         // the address that gave this answer, after redirections
    QString mimeType; // the Content-Type without parameters, lower case; empty when none
    QByteArray body;
    bool bodyTooLarge = false; // the transfer was cut at maxBody; `body` is incomplete
};

// The answer, or a transport failure (connection, TLS, time-out, too many redirections).
UpdateResult<HttpsResponse> httpsGet(const HttpsRequest& request);

// Ends every request in progress soon and makes new ones fail at once; for quitting.
void cancelHttpsRequests();

} // namespace brisma
