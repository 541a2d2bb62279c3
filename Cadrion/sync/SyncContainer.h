#pragma once

// The user's sync container on a CouchDB server: its account, the status of that account and the query
// for records outside the engine (the restore). One zone is one database, named from the container
// identifier. GUI thread only; answers arrive later on it, never after the container was destroyed.

#include "Cadrion/sync/CouchConnection.h"
#include "Cadrion/sync/SyncAccount.h"
#include "Cadrion/sync/SyncCredentials.h"
#include "Cadrion/sync/SyncRecord.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

namespace brisma::sync {

struct AccountStatus {
    enum class Kind { couldNotDetermine, available, noAccount };
    Kind kind = Kind::couldNotDetermine;
    QString sentence; // why there is no account, or why it could not be determined
    bool available() const { return kind == Kind::available; }
};

// A page of a query: its records and, when more follow, the cursor to the next page.
struct QueryPage {
    QList<Record> records;
    std::optional<QString> cursor;
};

class SyncContainer : public QObject {
    Q_OBJECT
public:
    // `credentials` is asked only when the server wants a login; it may be null (no secret store).
    SyncContainer(QString identifier, SyncAccount account, SyncCredentials* credentials, QObject* parent = nullptr);

    const QString& identifier() const { return identifier_; }
    const SyncAccount& account() const { return account_; }
    QString databaseName(const QString& zoneName) const;

    // Asks the server who we are. Available: the server takes anonymous changes (an "admin party") or the
    // secret from the store logs the user in. An unreachable server fails the question (couldNotDetermine).
    void accountStatus(std::function<void(AccountStatus, std::optional<QString> secret)> done);

    // Records of `recordType` in the zone, `limit` a page, by `cursor` (none: from the start), carrying only
    // `desiredKeys`; their assets downloaded into files that live as long as the records. A failed request
    // answers with its error.
    void queryRecords(const QString& zoneName, const QString& recordType, const QStringList& desiredKeys, int limit,
                      const std::optional<QString>& cursor, std::function<void(std::optional<QueryPage>, SyncError)> done);

private:
    void checkSession(std::optional<QString> secret, std::function<void(AccountStatus, std::optional<QString>)> done);
    CouchConnection* connection(const std::optional<QString>& secret);

    QString identifier_;
    SyncAccount account_;
    SyncCredentials* credentials_;
    std::optional<QString> secret_;
    CouchConnection* connection_ = nullptr;
};

} // namespace brisma::sync
