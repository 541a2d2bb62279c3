#pragma once

#include <QJsonValue>
#include <QString>

namespace brisma {

// The on-screen tips' own store: which tips are done and the values of the tips' parameters, kept in
// "tips.json" under the application's data folder. The application configures it once at start-up;
// before that (and when the folder cannot be made) the records live in memory only. GUI thread only.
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

    // ---- records ------------------------------------------------------------------------------------
    // A tip is done for good once invalidated because the user performed its action; a second
    // invalidation changes nothing.
    static bool isInvalidated(const QString& tipId);
    static void invalidate(const QString& tipId);
    // A parameter's stored value, or `fallback` when it was never set.
    static QJsonValue parameter(const QString& id, const QJsonValue& fallback);
    static void setParameter(const QString& id, const QJsonValue& value);
    // The file the records are kept in; empty while the store is not configured.
    static QString recordsPath();
};

} // namespace brisma
