/*
 * Finds out whether the account can work on its CouchDB server and reads records of one type from
 * a zone's database page by page. The account check asks for the session without a secret first
 * and turns to the secret store only if that does not log it in. The secret that worked stays in
 * secret_ and goes out with later queries, so where a login is needed the check must succeed
 * before a query. Both use one connection, made at first use, and answers after the container's
 * end are dropped.
 */
#include "Cadrion/sync/SyncContainer.h"

#include "Cadrion/sync/AssetDownloads.h"
#include "Cadrion/sync/CouchDocuments.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

namespace brisma::sync {

namespace {

// An open server gives no name but the role _admin; a login gives a name. Either is enough.
bool sessionIsLoggedIn(const QJsonObject& session) {
    const QJsonObject user = session.value("userCtx").toObject();
    return user.value("name").isString() || user.value("roles").toArray().contains(QStringLiteral("_admin"));
}

AccountStatus status(AccountStatus::Kind kind, QString sentence = {}) { return {kind, std::move(sentence)}; }

} // namespace

SyncContainer::SyncContainer(QString identifier, SyncAccount account, SyncCredentials* credentials, QObject* parent)
    : QObject(parent), identifier_(std::move(identifier)), account_(std::move(account)), credentials_(credentials) {}

QString SyncContainer::databaseName(const QString& zoneName) const {
    return couch::databaseName(identifier_, zoneName);
}

// Each call replaces the secret on the shared connection; nullopt clears it, so checkSession() can
// ask anonymously first.
CouchConnection* SyncContainer::connection(const std::optional<QString>& secret) {
    if (!connection_) connection_ = new CouchConnection(account_, this);
    connection_->setSecret(secret);
    return connection_;
}

void SyncContainer::accountStatus(std::function<void(AccountStatus, std::optional<QString>)> done) {
    if (!account_.isSet()) {
        // Queued, so `done` runs only after this call has returned, and not at all if the
        // container is destroyed first.
        QMetaObject::invokeMethod(this, [done] {
            done(status(AccountStatus::Kind::noAccount, QStringLiteral("No sync server is set.")), std::nullopt);
        }, Qt::QueuedConnection);
        return;
    }
    checkSession(std::nullopt, std::move(done));
}

void SyncContainer::checkSession(std::optional<QString> secret,
                                 std::function<void(AccountStatus, std::optional<QString>)> done) {
    QPointer<SyncContainer> self(this);
    connection(secret)->get(QStringLiteral("_session"), {}, [self, secret, done](const CouchAnswer& answer) {
        if (!self) return;
        if (answer.status == 0)
            return done(status(AccountStatus::Kind::couldNotDetermine, answer.error(false).message), std::nullopt);
        if (answer.ok() && sessionIsLoggedIn(answer.body)) {
            self->secret_ = secret;
            return done(status(AccountStatus::Kind::available), secret);
        }
        // A secret that does not log in ends the check, so the store is asked at most once per
        // question.
        if (secret || answer.status == 401)
            return done(status(AccountStatus::Kind::noAccount, SyncError::of(SyncError::notAuthenticated).message),
                        std::nullopt);
        if (!self->credentials_)
            return done(status(AccountStatus::Kind::noAccount,
                               QStringLiteral("The sync server asks for a password, but no secret store is "
                                              "available to keep it.")),
                        std::nullopt);
        self->credentials_->lookUp(self->account_, [self, done](std::optional<QString> found, QString failure) {
            if (!self) return;
            if (!found) return done(status(AccountStatus::Kind::noAccount, failure), std::nullopt);
            self->checkSession(found, done);
        });
    });
}

void SyncContainer::queryRecords(const QString& zoneName, const QString& recordType, const QStringList& desiredKeys,
                                 int limit, const std::optional<QString>& cursor,
                                 std::function<void(std::optional<QueryPage>, SyncError)> done) {
    const QString database = databaseName(zoneName);
    // One row more than a page tells whether another page follows.
    QString query = QStringLiteral("include_docs=true&limit=%1").arg(limit + 1);
    // startkey has to be JSON, and QJsonDocument writes only arrays and objects, so the id is
    // wrapped and the brackets cut off: ["note-7"] becomes "note-7". startkey includes its own
    // row, which the page before covered, hence skip=1.
    if (cursor)
        query += QStringLiteral("&skip=1&startkey=") +
                 CouchConnection::encode(QString::fromUtf8(QJsonDocument(QJsonArray{*cursor}).toJson(QJsonDocument::Compact).mid(1).chopped(1)));
    QPointer<SyncContainer> self(this);
    CouchConnection* link = connection(secret_);
    link->get(CouchConnection::encode(database) + QStringLiteral("/_all_docs"), query,
              [self, link, database, zoneName, recordType, desiredKeys, limit, done](const CouchAnswer& answer) {
        if (!self) return;
        auto page = answer.ok() ? couch::parseAllDocs(answer.body) : std::nullopt;
        if (!page) return done(std::nullopt, answer.ok() ? SyncError::of(SyncError::serverRejectedRequest)
                                                         : answer.error(false));
        auto result = std::make_shared<QueryPage>();
        // With limit 50, a 51st row sets the cursor to rows[49].id; 50 rows or fewer leave it
        // empty.
        if (page->rows.size() > limit) result->cursor = page->rows[limit - 1].id;
        QList<std::pair<Record, QStringList>> wanted;
        for (int i = 0; i < std::min<int>(limit, page->rows.size()); ++i) {
            auto record = couch::recordFromDocument(zoneName, page->rows[i].document);
            // Rows are counted before the type is checked, so a page can hold few records or none
            // and still have a cursor. A caller must go by the cursor, not by the number of
            // records.
            if (!record || record->recordType() != recordType) continue;
            Record trimmed(record->recordType(), record->id());
            trimmed.setChangeTag(record->changeTag());
            QStringList assets;
            for (const QString& key : desiredKeys) {
                if (!record->has(key)) continue;
                trimmed.set(key, record->fields().value(key));
                if (record->asset(key)) assets.append(key);
            }
            wanted.append({trimmed, assets});
        }
        // Holds the full count before the first fill(), so a download that answers at once cannot
        // bring it to 0 early.
        auto waiting = std::make_shared<int>(int(wanted.size()));
        auto failure = std::make_shared<SyncError>();
        result->records.resize(wanted.size());
        // Without a download no callback would answer.
        if (wanted.isEmpty()) return done(*result, {});
        auto downloads = std::make_shared<AssetDownloads>(QDir::tempPath() + QStringLiteral("/brisma-sync-query"));
        for (int i = 0; i < wanted.size(); ++i) {
            downloads->fill(link, database, wanted[i].first, wanted[i].second,
                            [self, i, result, waiting, failure, downloads, done](Record filled, SyncError error) {
                if (!self) return;
                result->records[i] = std::move(filled);
                // One failed download fails the whole page, yet the answer waits for all and
                // carries the first error.
                if (error && !*failure) *failure = error;
                if (--*waiting == 0) *failure ? done(std::nullopt, *failure) : done(*result, {});
            });
        }
    });
}

} // namespace brisma::sync
