/*
 * Turns one HTTPS answer into a checked policy in stages: the transfer, the answer's own
 * properties, the decoding of its body, then the policy's validation. Each stage runs only when
 * the one before it succeeded, and the first failure is what the caller gets.
 */
#include "Cadrion/updates/PolicyFetch.h"

namespace brisma {

UpdateResult<MacUpdatePolicy> PolicyFetch::run() const {
    HttpsRequest request;
    request.url = url;
    request.headers = {{"Accept", "application/json"}, {"User-Agent", "Brisma-Mac"}};
    request.extraCAFile = extraCAFile;
    request.idleTimeoutMs = idleTimeoutMs;
    request.totalTimeoutMs = totalTimeoutMs;
    request.maxBody = kMaxBody;
    const UpdateResult<HttpsResponse> answer = httpsGet(request);
    if (!answer) return answer.failure;
    if (!isAcceptable(*answer.value, url))
        return UpdateFailure{UpdateFailure::Kind::invalidResponse,
                             QStringLiteral("The site’s answer isn’t an update policy (status %1, type “%2”).")
                                 .arg(answer.value->status)
                                 .arg(answer.value->mimeType)};
    const UpdateResult<MacUpdatePolicy> decoded = MacUpdatePolicy::decode(answer.value->body);
    if (!decoded) return decoded;
    return decoded.value->validated();
}

bool PolicyFetch::isAcceptable(const HttpsResponse& response, const QUrl& policyURL) {
    if (response.status != 200) return false;
    // The address tested is the one the response carries, so an answer from another host or scheme
    // is refused even with status 200.
    if (!response.url.isValid() || response.url.scheme() != QLatin1String("https")) return false;
    // Both hosts as written in the address (percent-encoded), compared exactly.
    if (response.url.host(QUrl::FullyEncoded) != policyURL.host(QUrl::FullyEncoded)) return false;
    if (response.mimeType != QLatin1String("application/json")) return false;
    // Exactly 16384 bytes still pass; the flag refuses an answer whatever the size of the body it
    // holds.
    return !response.bodyTooLarge && response.body.size() <= kMaxBody;
}

} // namespace brisma
