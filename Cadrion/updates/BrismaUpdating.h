#pragma once

// The interface between the application and the updater plug-in (a Qt plug-in, "PlugIns/libBrismaUpdater.so"
// beside the program). Header-only and standing on Qt Core alone: the plug-in links none of the
// application's libraries.
//
// Everything happens on the GUI thread: the application calls these members there, and the plug-in calls the
// event callback there, synchronously, once per event, in the order the events happen.
//
// An event is a map with
//   "stage"    (QString, always): "checking", "downloading", "extracting", "ready", "installing", "failed", "idle";
//   "progress" (double 0…1, only while the fraction done is known: during "downloading" once the length is
//              known, and "extracting" after its first event);
//   "error"    (QString, only with "failed"): a sentence for the user, shown unchanged.

#include <QString>
#include <QVariantMap>
#include <QtPlugin>

#include <functional>
#include <optional>

namespace brisma {

class BrismaUpdating {
public:
    using EventCallback = std::function<void(const QVariantMap& event)>;

    virtual ~BrismaUpdating() = default;

    // Keeps `events` (replacing an earlier callback, also when this fails) and starts the plug-in's updater.
    // On failure returns false and, when `error` is not null, the sentence why. Sends no event. Called once,
    // right after the plug-in's instance is made; nothing else is called on an instance that failed here.
    virtual bool configureAndReturnError(QString* error, EventCallback events) = 0;
    // Looks for a release at or above the minimum, downloads and prepares it; the outcome arrives as events.
    // "0" and no build accept any release. While it cannot start a check it sends "failed" with
    // "The updater is busy. Please try again in a moment."
    virtual void downloadUpdateWithMinimumVersion(const QString& minimumVersion,
                                                  const std::optional<QString>& minimumBuild) = 0;
    // Lets a prepared update install (the application is then relaunched); sends "installing". Does
    // nothing without a prepared update.
    virtual void reopen() = 0;
};

} // namespace brisma

#define BrismaUpdating_iid "com.brisma.app.BrismaUpdating/1"
Q_DECLARE_INTERFACE(brisma::BrismaUpdating, BrismaUpdating_iid)
