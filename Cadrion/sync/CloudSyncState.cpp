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
    if (m_enabled != enabled) {
        m_enabled = enabled;
        emit isEnabledChanged(enabled);
    }
    Defaults::standard().set(kEnabledKey, enabled);
    if (enabled)
        start();
    else
        stop();
}

QString CloudSync::noAccountSentence() const {
    if (m_accountSentence.isEmpty() || !sync::SyncAccount::fromDefaults().isSet())
        return LinuxWording::syncNoAccount();
    return m_accountSentence;
}

void CloudSync::setStatus(const CloudSyncStatus& status) {
    if (m_status == status) return;
    m_status = status;
    emit statusChanged();
}

void CloudSync::setRestore(const CloudSyncRestore& restore) {
    if (m_restore == restore) return;
    m_restore = restore;
    emit restoreChanged();
}

} // namespace brisma
