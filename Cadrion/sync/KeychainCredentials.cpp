/*
 * Reads and writes sync passwords through QtKeychain jobs, one job for each call. The job is keyed
 * by the account's identity, runs asynchronously and reports through its finished signal, where
 * the result or a sentence for the user goes to the callback. Both directions share the same
 * translation of errors into sentences.
 */
#include "Cadrion/sync/KeychainCredentials.h"

#include <qt6keychain/keychain.h>

namespace brisma::sync {

namespace {
// Groups the library's errors by what the user can do about them; errors without a case of their
// own get the general sentence.
QString failureSentence(QKeychain::Error error) {
    switch (error) {
    case QKeychain::EntryNotFound:
        return QStringLiteral("The sync server asks for a password, and none is saved for this user.");
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return QStringLiteral("The sync server asks for a password, but no secret store (such as GNOME Keyring "
                              "or KWallet) is available to keep it.");
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied: return QStringLiteral("Access to the sync password in the secret store was denied.");
    default: return QStringLiteral("The sync password couldn't be read from the secret store.");
    }
}
} // namespace

void KeychainCredentials::lookUp(const SyncAccount& account, Done done) {
    auto* job = new QKeychain::ReadPasswordJob(kService);
    // The job deletes itself after it has finished, so nobody keeps the pointer and its result
    // must be read inside the handler.
    job->setAutoDelete(true);
    job->setKey(account.identity());
    QObject::connect(job, &QKeychain::Job::finished, job, [job, done = std::move(done)] {
        // The callback gets either the password and an empty sentence, or no password and the
        // reason.
        if (job->error() == QKeychain::NoError)
            done(job->textData(), {});
        else
            done(std::nullopt, failureSentence(job->error()));
    });
    job->start();
}

void KeychainCredentials::store(const SyncAccount& account, const QString& secret,
                                std::function<void(QString failure)> done) {
    auto* job = new QKeychain::WritePasswordJob(kService);
    job->setAutoDelete(true);
    job->setKey(account.identity());
    job->setTextData(secret);
    // Connected before start(), so the result can't be missed. The job is also the connection's
    // context, which ends the connection with it.
    QObject::connect(job, &QKeychain::Job::finished, job, [job, done = std::move(done)] {
        done(job->error() == QKeychain::NoError ? QString() : failureSentence(job->error()));
    });
    job->start();
}

} // namespace brisma::sync
