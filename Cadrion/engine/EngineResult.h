#pragma once

// The outcome of an engine operation that can fail: a value, or the sentence the user is shown.

#include "Cadrion/engine/Composer.h"
#include "Cadrion/model/Result.h"

#include <QString>

namespace brisma {

struct EngineFailure {
    int code = 0; // an EngineError code; 0 when the media layer or the file system failed
    QString message;
    bool cancelled = false;

    static EngineFailure of(EngineError::Code code) { return {int(code), EngineError::message(code), false}; }
    static EngineFailure media(const QString& message) { return {0, message, false}; }
    static EngineFailure cancellation() { return {0, QStringLiteral("The export was cancelled."), true}; }
};

template <class T> using EngineResult = Result<T, EngineFailure>;

} // namespace brisma
