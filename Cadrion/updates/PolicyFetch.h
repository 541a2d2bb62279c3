#pragma once

#include "Cadrion/updates/HttpsGet.h"
#include "Cadrion/updates/MacUpdatePolicy.h"

#include <QString>
#include <QUrl>

namespace brisma {

// Fetching the update policy from the maker's site: one GET that takes the document only from that host,
// only as "application/json", only with status 200 and at most 16384 bytes, and only when it is a valid
// policy. Blocking: call it away from the GUI thread.
struct PolicyFetch {
    static constexpr qsizetype kMaxBody = 16384;

    QUrl url;           // the policy's address
    QString extraCAFile; // trusted besides the system's CAs; empty: none
    int idleTimeoutMs = 8000;
    int totalTimeoutMs = 10000;

    UpdateResult<MacUpdatePolicy> run() const;

    // Whether an answer may be read as the policy published at `policyURL`.
    static bool isAcceptable(const HttpsResponse& response, const QUrl& policyURL);
};

} // namespace brisma
