/*
 * Keeps the main window's presentation flags and turns an import request into one of them. A
 * request either opens a picker flag at once or, while the advice has not been answered, parks its
 * source in the pending import and raises the advice flag. The flags are the only link to the
 * window, which learns of them through the change signals.
 */
#include "Cadrion/actions/MacActions.h"

#include "Cadrion/kit/Observable.h"
#include "Cadrion/model/Defaults.h"

namespace brisma {
namespace {

// The signal carries the caller's value, not the field: if one slot sets the flag back, later
// slots still receive the value of this write.
template <typename T, typename Signal> void assign(MacActions* hub, T& field, const T& value, Signal signal) {
    if (setIfChanged(field, value)) emit(hub->*signal)(value);
}

} // namespace

MacActions& MacActions::shared() {
    static MacActions* instance = new MacActions(Defaults::standard());
    return *instance;
}

MacActions::MacActions(Defaults& store, QObject* parent) : QObject(parent), store_(store) {}

void MacActions::setImportFromFiles(bool v) {
    assign(this, importFromFiles_, v, &MacActions::importFromFilesChanged);
}
void MacActions::setImportFromPhotos(bool v) {
    assign(this, importFromPhotos_, v, &MacActions::importFromPhotosChanged);
}
void MacActions::setShowSettings(bool v) {
    assign(this, showSettings_, v, &MacActions::showSettingsChanged);
}
void MacActions::setSettingsPane(MacSettingsPane pane) {
    assign(this, settingsPane_, pane, &MacActions::settingsPaneChanged);
}
void MacActions::setShowWelcome(bool v) {
    assign(this, showWelcome_, v, &MacActions::showWelcomeChanged);
}
void MacActions::setShowAbout(bool v) {
    assign(this, showAbout_, v, &MacActions::showAboutChanged);
}
void MacActions::setShowImportAdvice(bool v) {
    assign(this, showImportAdvice_, v, &MacActions::showImportAdviceChanged);
}
void MacActions::setSidebarHidden(bool v) {
    assign(this, sidebarHidden_, v, &MacActions::sidebarHiddenChanged);
}

void MacActions::setPendingImport(std::optional<ImportSource> source) {
    if (setIfChanged(pendingImport_, source)) emit pendingImportChanged();
}

void MacActions::requestImport(ImportSource source) {
    // Read anew each time: the advice sheet may have been answered since.
    if (!store_.boolOr(kAdviceSeenKey, false)) {
        // The source is stored before the flag is raised, so a slot reacting to
        // showImportAdviceChanged can already read pendingImport.
        setPendingImport(source);
        setShowImportAdvice(true);
        return;
    }
    performImport(source);
}

// A flag that is still true emits nothing, so the same picker is announced again only after its
// flag was set back.
void MacActions::performImport(ImportSource source) {
    if (source == ImportSource::photos)
        setImportFromPhotos(true);
    else
        setImportFromFiles(true);
}

} // namespace brisma
