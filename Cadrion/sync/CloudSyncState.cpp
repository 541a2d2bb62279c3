// The controller's observable state and its on/off switch.
#include "Cadrion/model/Defaults.h"
#include "Cadrion/model/LinuxWording.h"
#include "Cadrion/sync/CloudSync.h"
#include "Cadrion/sync/SyncAccount.h"


namespace brisma {

bool CloudSync::enabledSetting() {
    return Defaults::standard().boolValue(kEnabledKey).value_or(true);
}

void CloudSync::setEnabled(bool enabled) {
    // enabled_ changes before start() runs, since start() returns at once while it is false.
    // Setting true again is not wasted: start() is tried once more, which helps if no store was
    // attached the first time.
    if (enabled_ != enabled) {
        enabled_ = enabled;
        emit isEnabledChanged(enabled);
    }
    Defaults::standard().set(kEnabledKey, enabled);
    if (enabled)
        start();
    else
        stop();
}

QString CloudSync::noAccountSentence() const {
    // A sentence kept from an earlier check is not shown once the account settings are gone; the
    // setup wording replaces it.
    if (accountSentence_.isEmpty() || !sync::SyncAccount::fromDefaults().isSet())
        return LinuxWording::syncNoAccount();
    return accountSentence_;
}

void CloudSync::setStatus(const CloudSyncStatus& status) {
    if (status_ == status) return;
    status_ = status;
    emit statusChanged();
}

void CloudSync::setRestore(const CloudSyncRestore& restore) {
    if (restore_ == restore) return;
    restore_ = restore;
    emit restoreChanged();
}

} // namespace brisma
