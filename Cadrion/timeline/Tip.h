#pragma once

// One on-screen tip of the editing flow: a fixed title, message and image, retired in the tips store once
// the user has done what it explains. Nothing presents the tips yet; what they leave at run time are their
// records. Created freely wherever needed (creating one has no effect); GUI thread only.

#include "Cadrion/kit/AppIcon.h"

#include <QString>

namespace brisma {

class Tip {
public:
    virtual ~Tip() = default;

    // The tip's identity in the store: its type's name.
    virtual QString id() const = 0;
    virtual QString title() const = 0;
    virtual QString message() const = 0;
    // Drawn as a template, tinted by where it is shown.
    virtual AppIcon image() const = 0;

    // Not invalidated, and its rules (if any) are met.
    bool isEligible() const;
    bool isInvalidated() const;
    // The user performed the tip's action: it is done for good.
    void invalidate() const;

protected:
    virtual bool rulesMet() const { return true; }
};

} // namespace brisma
