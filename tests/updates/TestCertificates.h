#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A throwaway certificate authority and a server certificate it signed for 127.0.0.1 and localhost, made
// with the `openssl` command in a temporary folder that goes with the object.
class TestCertificates {
public:
    // Nothing (and the reason in `error`) when openssl failed.
    static std::unique_ptr<TestCertificates> make(QString* error);

    QString caFile() const { return dir_.filePath(QStringLiteral("ca.pem")); }
    QString certificateFile() const { return dir_.filePath(QStringLiteral("server.pem")); }
    QString keyFile() const { return dir_.filePath(QStringLiteral("server.key")); }

private:
    TestCertificates() = default;
    QTemporaryDir dir_;
};
