#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QList>
#include <QPainter>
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

// Pictures of the same screens in the two schemes: light ones in a row above the dark ones, on grey.
inline QImage lightAboveDark(const QList<QImage>& light, const QList<QImage>& dark, int gap = 24) {
    int width = gap, height = 0;
    for (const QImage& i : light) {
        width += i.width() + gap;
        height = std::max(height, i.height());
    }
    for (const QImage& i : dark)
        height = std::max(height, i.height());
    QImage picture(width, 2 * height + 3 * gap, QImage::Format_RGB32);
    picture.fill(QColor(0x80, 0x80, 0x86));
    QPainter p(&picture);
    int x = gap;
    for (qsizetype i = 0; i < light.size(); ++i) {
        p.drawImage(x, gap, light[i]);
        if (i < dark.size()) p.drawImage(x, 2 * gap + height, dark[i]);
        x += light[i].width() + gap;
    }
    return picture;
}
