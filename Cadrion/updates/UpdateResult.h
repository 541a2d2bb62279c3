#pragma once

// The outcome of a step of the update-policy path that can fail: a value, or what went wrong. None of these
// failures is shown to the user (a refresh that fails leaves the policy in force), so the message is for
// tests and diagnostics.

#include "Cadrion/model/Result.h"

#include <QString>

namespace brisma {

struct UpdateFailure {
    enum class Kind {
        invalidPolicy,   // a document that fails MacUpdatePolicy::validated
        invalidResponse, // an answer that fails the fetch's response checks
        decoding,        // a body that is not a policy document
        transport,       // the connection, TLS or a time-out
    };
    Kind kind = Kind::transport;
    QString message;
};

template <class T> using UpdateResult = Result<T, UpdateFailure>;

} // namespace brisma
