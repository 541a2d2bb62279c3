/*
 * Performs a blocking GET on one libcurl handle and follows redirections itself, one request per
 * address, so that each new address can be checked before it is contacted. During a request
 * onWrite() passes the body to the device and onProgress() watches for cancellation; both can only
 * abort, so Sink carries the reason back to run(), which turns it into an Outcome. The device's
 * contents count only when the outcome is done: the body of an error page such as a 404 is written
 * too before its status is judged.
 */
#include "updater-plugin/HttpsTransfer.h"

#include <QFile>
#include <QIODevice>

#include <curl/curl.h>

#include <memory>

namespace brisma::updater {
namespace {

bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// State of one run() shared with the write callback. Both refusals look the same to libcurl, a
// failed write, so the two flags tell them apart. `written` runs on across redirections, whose own
// bodies are not counted.
struct Sink {
    CURL* curl = nullptr;
    QIODevice* device = nullptr;
    const HttpsTransfer* transfer = nullptr;
    qint64 written = 0;
    bool tooLong = false;
    bool failedWrite = false;
};

// Called once per piece of the body. libcurl carries on only if the returned number equals the
// length it passed.
size_t onWrite(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const qint64 length = qint64(size * count);
    long status = 0;
    curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
    if (isRedirect(status)) return size_t(length); // a redirection's own body is not the answer
    const qint64 limit = sink->transfer->exactLength.value_or(sink->transfer->maxLength);
    // Checked before writing, so the device never holds more than the limit: with a limit of 100
    // and 90 written, a piece of 20 is dropped whole.
    if (sink->written + length > limit) {
        sink->tooLong = true;
        return 0; // anything but the length given ends the transfer
    }
    if (sink->device->write(data, length) != length) {
        sink->failedWrite = true;
        return 0;
    }
    sink->written += length;
    if (sink->transfer->received) sink->transfer->received(length);
    return size_t(length);
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancelled = static_cast<const std::atomic<bool>*>(user);
    // A nonzero result makes libcurl abort. It also calls this while no data arrives, so a stalled
    // transfer can be cancelled.
    return cancelled && cancelled->load() ? 1 : 0;
}

struct CurlDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

} // namespace

HttpsTransfer::Result HttpsTransfer::run(QIODevice& into) const {
    // A static local is initialised once even when several threads arrive together, which
    // libcurl's global start needs. A failure is remembered for the life of the process.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) return {Outcome::unreachable, QStringLiteral("libcurl did not start")};
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return {Outcome::unreachable, QStringLiteral("libcurl did not start")};
    CURL* c = curl.get();

    char errorText[CURL_ERROR_SIZE] = {};
    Sink sink{c, &into, this};
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L); // followed here, so each address is checked
    // Keeps libcurl from using signals for its timeouts, which would be unsound in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    // Despite its name this switches progress calls on; without it onProgress() would not run and
    // cancelling would have no effect.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, cancelled);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(idleTimeoutSeconds));
    // Less than one byte a second for idleTimeoutSeconds ends the transfer. There is no limit on
    // the total time, so a slow but steady download may finish.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(idleTimeoutSeconds));
    // Refuses an announced length that is too great before the body is read. A server need not
    // announce one, so onWrite() still counts.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(exactLength.value_or(maxLength)));
    // The extra bundle takes the place of the system's bundle file; the system's certificate folder
    // (libcurl's CA path, /etc/ssl/certs on Debian) stays trusted beside it.
    const QByteArray extraCA = QFile::encodeName(extraCAFile);
    if (!extraCAFile.isEmpty()) curl_easy_setopt(c, CURLOPT_CAINFO, extraCA.constData());

    QUrl address = url;
    // Eight requests in all: the first address and up to seven redirections.
    for (int hop = 0; hop < 8; ++hop) {
        const QByteArray encoded = address.toEncoded();
        curl_easy_setopt(c, CURLOPT_URL, encoded.constData());
        errorText[0] = 0;
        const CURLcode code = curl_easy_perform(c);
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        // Order matters from here on. A cancellation or a refusal by onWrite() also surfaces as a
        // libcurl error, and would be reported as unreachable if the code were looked at first.
        if (cancelled && cancelled->load()) return {Outcome::cancelled, QString()};
        if (sink.failedWrite) return {Outcome::notWritten, into.errorString()};
        if (sink.tooLong) return {Outcome::wrongLength, QStringLiteral("longer than announced")};
        if (code == CURLE_FILESIZE_EXCEEDED) return {Outcome::wrongLength, QStringLiteral("announced longer")};
        // The same break means cutOff once part of the body is in the device, and unreachable
        // while nothing has arrived.
        if (code == CURLE_PARTIAL_FILE || code == CURLE_RECV_ERROR || code == CURLE_OPERATION_TIMEDOUT)
            return {sink.written > 0 ? Outcome::cutOff : Outcome::unreachable,
                    QString::fromLocal8Bit(errorText[0] ? errorText : curl_easy_strerror(code))};
        if (code != CURLE_OK)
            return {Outcome::unreachable, QString::fromLocal8Bit(errorText[0] ? errorText : curl_easy_strerror(code))};
        char* location = nullptr;
        // libcurl has already resolved a relative Location against the current address. The text
        // belongs to the handle and is replaced by the next request, so it is copied into a QUrl
        // before that.
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        if (isRedirect(status) && location) {
            const QUrl next = QUrl::fromEncoded(QByteArray(location), QUrl::StrictMode);
            if (!next.isValid() || next.scheme() != QLatin1String("https") || !mayRedirectTo(next))
                return {Outcome::refusedRedirect, QString::fromUtf8(location)};
            address = next;
            continue;
        }
        // A redirection without a Location ends here too, as does any success status other than
        // 200.
        if (status != 200) return {Outcome::unreachable, QStringLiteral("HTTP status %1").arg(status)};
        // Only a body that is too short can get this far, one that ended properly but below the
        // expected length; a longer one was stopped in onWrite().
        if (exactLength && sink.written != *exactLength)
            return {Outcome::wrongLength, QStringLiteral("%1 bytes").arg(sink.written)};
        return {Outcome::done, QString()};
    }
    return {Outcome::unreachable, QStringLiteral("too many redirections")};
}

} // namespace brisma::updater
