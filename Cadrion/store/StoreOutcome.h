#pragma once

// What a store operation that changes files gave back: that it worked (with the project it made, where
// it makes one), or the sentence that says what could not be done and why. When it failed, the files and
// the store's list are as they were.

#include "Cadrion/model/CadrionProject.h"

#include <QString>
#include <optional>

namespace brisma {

struct StoreOutcome {
    QString failure; // empty when it worked

    static StoreOutcome failed(QString sentence) { return {std::move(sentence)}; }
    bool ok() const { return failure.isEmpty(); }
    explicit operator bool() const { return ok(); }
};

// The new project, or the sentence saying why none was made.
struct ProjectResult {
    std::optional<CadrionProject> project;
    QString failure;

    static ProjectResult failed(QString sentence) { return {std::nullopt, std::move(sentence)}; }
    explicit operator bool() const { return project.has_value(); }
};

} // namespace brisma
