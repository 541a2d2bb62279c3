/*
 * Makes the test authority and the server certificate by running the openssl command three times
 * in the object's temporary folder. The runs build on each other through files: the first leaves
 * the authority's key and certificate, the second the server's key and signing request, and the
 * third signs that request with the authority. The first failure ends the chain and its output
 * becomes the error text.
 */
#include "TestCertificates.h"

#include <QFile>
#include <QProcess>

namespace {

// Runs one openssl command inside `folder`, which is why the arguments can use bare file names.
// `arguments` must not be empty, since its first entry names the command in the error text.
bool openssl(const QString& folder, const QStringList& arguments, QString* error) {
    QProcess process;
    process.setWorkingDirectory(folder);
    // openssl reports errors on its error channel; merging puts them into the readAll() below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // waitForFinished also returns false when openssl can't be started or takes over 30 seconds.
    // The exit status and code mean something only once the process has ended, so they are tested
    // after it.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("openssl %1 failed: %2").arg(arguments.first(), QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<TestCertificates> TestCertificates::make(QString* error) {
    // The constructor is private, so std::make_unique can't reach it. On an early return this
    // pointer takes the temporary folder away with it.
    std::unique_ptr<TestCertificates> made(new TestCertificates);
    const QString folder = made->dir_.path();
    // Each run that uses these options makes a new P-256 key. -nodes leaves the key file without a
    // passphrase, so nothing stops to ask for one.
    const QStringList ecKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                            QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    QFile extensions(made->dir_.filePath(QStringLiteral("server.ext")));
    if (!extensions.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("The certificate folder can’t be written.");
        return nullptr;
    }
    extensions.write("basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n"
                     "subjectAltName=IP:127.0.0.1,DNS:localhost\n");
    // Closing flushes the text to disk before the third openssl run reads it through -extfile.
    extensions.close();
    if (!openssl(folder,
                 QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                     QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                                 QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                                 QStringLiteral("-subj"), QStringLiteral("/CN=Brisma Test CA"), QStringLiteral("-addext"),
                                 QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                                 QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
                 error) ||
        !openssl(folder,
                 QStringList{QStringLiteral("req")} + ecKey +
                     QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                                 QStringLiteral("server.csr"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")},
                 error) ||
        !openssl(folder,
                 {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                  QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                  QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                  QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("server.ext")},
                 error))
        return nullptr;
    return made;
}
