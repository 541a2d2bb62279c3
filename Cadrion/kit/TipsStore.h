#pragma once

#include <QString>

namespace brisma {

// The on-screen tips' own store: which tips were shown or dismissed, kept under the application's data
// folder. The application configures it once at start-up; the tips themselves read it when they appear.
class TipsStore {
public:
    enum class DisplayFrequency { Immediate, Hourly, Daily, Weekly, Monthly };

    struct Configuration {
        DisplayFrequency displayFrequency = DisplayFrequency::Immediate;
        QString location; // empty: the application's default, <data>/Brisma/Tips
    };

    // Prepares the store's folder and keeps the configuration. Returns false, changing nothing, when the
    // folder cannot be made; start-up ignores that and the tips then simply do not remember.
    static bool configure(const Configuration& configuration);

    static bool isConfigured();
    static DisplayFrequency displayFrequency();
    static QString location();
    static QString defaultLocation();
};

} // namespace brisma
