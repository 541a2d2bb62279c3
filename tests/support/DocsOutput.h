#pragma once

#include <QDir>
#include <QString>

// Where tests that draw the pictures of docs/ write them: the folder named by BRISMA_DOCS_DIR when set
// (BRISMA_DOCS_DIR=docs to refresh the committed pictures), else a scratch folder, so an ordinary test run
// leaves the source tree untouched.
inline QString docsOutputPath(const QString& fileName) {
    QString folder = qEnvironmentVariable("BRISMA_DOCS_DIR");
    if (folder.isEmpty())
        folder = QDir::tempPath() + QStringLiteral("/brisma-docs");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + fileName;
}
