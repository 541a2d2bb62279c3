/*
 * Fetches one document over HTTPS with a single curl handle, following redirections in its own
 * loop so that each new address is checked before it is contacted. Size, time and cancellation
 * limits are enforced partly by curl options and partly by callbacks that make curl stop. One
 * deadline spans all hops. An HTTP error status such as 404 still counts as an answer; failures
 * are kept for requests that got none, were cancelled or were redirected too often.
 */
#include "Cadrion/updates/HttpsGet.h"

#include <QDeadlineTimer>
#include <QFile>

#include <curl/curl.h>

#include <atomic>
#include <cmath>
#include <memory>

namespace brisma {
namespace {

// Shared by all requests and read from curl's callback on whichever thread runs the transfer,
// hence atomic. Nothing here sets it back to false, so a cancellation lasts for the rest of the
// process.
std::atomic<bool> cancelled{false};

// The static local makes the global initialisation run once, even when several threads make their
// first request together.
void initialiseCurl() {
    static const bool done = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
    Q_UNUSED(done);
}

struct Sink {
    QByteArray body;
    qsizetype max = 0;
    bool tooLarge = false;
};

// A chunk that would pass the limit is refused whole. With a limit of 16384 and 16000 bytes held,
// a chunk of 500 leaves the body at 16000; a body of exactly 16384 is accepted. The flag tells
// this stop apart from other write errors once curl returns.
size_t onWrite(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const size_t length = size * count;
    if (sink->body.size() + qsizetype(length) > sink->max) {
        sink->tooLarge = true;
        return 0; // anything but `length` ends the transfer
    }
    sink->body.append(data, qsizetype(length));
    return length;
}

// A nonzero result makes curl abort the transfer, which httpsGet() then reports as a transport
// failure.
int onProgress(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return cancelled.load() ? 1 : 0;
}

UpdateFailure transportFailure(const QString& message) {
    return {UpdateFailure::Kind::transport, message};
}

// "Text/HTML; charset=utf-8" becomes "text/html". Without a semicolon indexOf() gives −1, and
// left(−1) returns the whole string.
QString mimeTypeOf(const char* contentType) {
    if (!contentType) return QString();
    const QString value = QString::fromLatin1(contentType);
    return value.left(value.indexOf(u';')).trimmed().toLower();
}

// The system's CA bundle followed by the extra one, so both are trusted.
std::optional<QByteArray> trustBundle(CURL* curl, const QString& extraCAFile) {
    QByteArray bundle;
    char* systemPath = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CAINFO, &systemPath) == CURLE_OK && systemPath) {
        QFile system(QString::fromLocal8Bit(systemPath));
        // The newline keeps the last line of this bundle from running into the first line of the
        // next when the file doesn't end with one.
        if (system.open(QIODevice::ReadOnly)) bundle = system.readAll() + '\n';
    }
    QFile extra(extraCAFile);
    if (!extra.open(QIODevice::ReadOnly)) return std::nullopt;
    return bundle + extra.readAll();
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool isFollowedRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

void cancelHttpsRequests() {
    cancelled.store(true);
}

UpdateResult<HttpsResponse> httpsGet(const HttpsRequest& request) {
    initialiseCurl();
    if (cancelled.load()) return transportFailure(QStringLiteral("The request was cancelled."));
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return transportFailure(QStringLiteral("The network library couldn’t start."));
    CURL* c = curl.get();

    std::unique_ptr<curl_slist, ListDeleter> headers;
    // The list is released before appending because curl returns the head of that same list;
    // reset() would otherwise free it while taking it back.
    for (const auto& [name, value] : request.headers)
        headers.reset(curl_slist_append(headers.release(), (name + ": " + value).constData()));
    QByteArray bundle;
    if (!request.extraCAFile.isEmpty()) {
        const std::optional<QByteArray> trusted = trustBundle(c, request.extraCAFile);
        if (!trusted) return transportFailure(QStringLiteral("The CA file “%1” can’t be read.").arg(request.extraCAFile));
        bundle = *trusted;
    }

    char errorText[CURL_ERROR_SIZE] = {};
    Sink sink;
    sink.max = request.maxBody;
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L); // followed here, so each address is checked
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    // Keeps curl from using signals for its time-outs, which matters as requests run on threads
    // other than the GUI's.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.maxBody));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // Curl calls the progress function only when this is off, so cancellation depends on it.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    // Less than a byte a second for the idle time counts as stalled.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // Curl counts in whole seconds and takes 0 as no limit, so the time is rounded up: 8000 ms
    // gives 8, and 500 ms gives 1 rather than 0.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(std::ceil(request.idleTimeoutMs / 1000.0)));
    // The blob takes the place of curl's default CA file, which is why it has to contain the
    // system's certificates too. Curl copies it, so the local struct may go out of scope.
    if (!bundle.isEmpty()) {
        curl_blob blob{bundle.data(), size_t(bundle.size()), CURL_BLOB_COPY};
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    }

    const QDeadlineTimer deadline(request.totalTimeoutMs);
    QUrl url = request.url;
    // Options set above stay on the handle for every hop; only the address, the time limits, the
    // body and the error text are renewed.
    for (int hop = 0;; ++hop) {
        const qint64 remaining = deadline.remainingTime();
        // Must come before the time-out is set, because curl reads 0 as no time-out. If a first
        // hop uses 3000 of 10000 ms, the next gets 7000.
        if (remaining <= 0) return transportFailure(QStringLiteral("The request timed out."));
        const QByteArray address = url.toEncoded();
        sink.body.clear();
        curl_easy_setopt(c, CURLOPT_URL, address.constData());
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(remaining));
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(std::min<qint64>(remaining, request.idleTimeoutMs)));
        errorText[0] = 0;
        const CURLcode code = curl_easy_perform(c);

        HttpsResponse response;
        response.url = url;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
        // Tested before the general error check, since curl reports both cases as errors while the
        // caller should get an answer marked as too large. The body may be empty if curl refused
        // the announced length beforehand.
        if (sink.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            response.bodyTooLarge = true;
            response.body = sink.body;
            return response;
        }
        if (code != CURLE_OK) {
            const QString detail = errorText[0] ? QString::fromLocal8Bit(errorText)
                                                : QString::fromLatin1(curl_easy_strerror(code));
            return transportFailure(detail);
        }
        char* contentType = nullptr;
        curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &contentType);
        response.mimeType = mimeTypeOf(contentType);
        response.body = sink.body;

        char* location = nullptr;
        // Curl has already resolved a relative Location against the current address. The string
        // belongs to the handle, so it is copied before the next hop.
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        if (!isFollowedRedirect(response.status) || !location) return response;
        const QUrl next = QUrl::fromEncoded(QByteArray(location), QUrl::StrictMode);
        // Not followed off https: the redirection itself is the answer.
        if (!next.isValid() || next.scheme() != QLatin1String("https")) return response;
        // With a limit of 16, hops 0 to 15 may each lead on, so at most 17 requests are made.
        if (hop >= request.maxRedirects) return transportFailure(QStringLiteral("Too many redirections."));
        url = next;
    }
}

} // namespace brisma
