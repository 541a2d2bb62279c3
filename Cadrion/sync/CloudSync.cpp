#include "Cadrion/sync/CloudSync.h"

namespace brisma {

CloudSync& CloudSync::shared() {
    static CloudSync* instance = new CloudSync; // lives as long as the process, like the store
    return *instance;
}

void CloudSync::attach(ProjectStore* store) {
    m_store = store;
    ProjectStore::setSyncQueue(this);
}

// Until synchronisation starts no engine runs whose state could take a pending change, so the requests
// are dropped.

void CloudSync::addPendingRecordSave(const QUuid&) {}

void CloudSync::enqueueSave(const QUuid& projectId) {
    if (!hasEngine() || !m_store || !m_store->project(projectId)) return;
}

void CloudSync::enqueueDelete(const QUuid&) {}

} // namespace brisma
