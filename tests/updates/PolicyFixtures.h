/*
 * Builds policies for the update tests to cache or to hand out as fetch results; fields not set
 * here keep their defaults.
 */
#pragma once

#include "Cadrion/updates/MacUpdatePolicy.h"

// A schema-1 policy with this minimum.
inline brisma::MacUpdatePolicy minimumPolicy(const QString& minimumVersion, bool enabled = true,
                                             std::optional<QString> minimumBuild = std::nullopt) {
    brisma::MacUpdatePolicy p;
    p.schemaVersion = 1;
    p.enabled = enabled;
    p.minimumVersion = minimumVersion;
    p.minimumBuild = std::move(minimumBuild);
    return p;
}
