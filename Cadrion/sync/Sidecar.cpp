/*
 * Converts the sidecar between its optional members and compact JSON, and loads or writes it in a
 * project folder. Reading is all or nothing: one bad key discards the members read before it. A
 * key that is absent leaves its member unset, which differs from an empty value.
 */
#include "Cadrion/sync/Sidecar.h"

#include "Cadrion/store/FileTools.h"
#include "Cadrion/store/Folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace brisma::sync {

// Broken JSON gives a null document, so it ends at the same test as JSON that is not an object.
Sidecar Sidecar::fromJson(const QByteArray& json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject()) return {};
    const QJsonObject o = doc.object();
    Sidecar s;
    // A key of the wrong type makes the whole file undecodable, as a strict decoder would.
    if (o.contains("systemFields")) {
        auto bytes = QByteArray::fromBase64Encoding(o.value("systemFields").toString().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
        // The decoding alone isn't enough: a number reads as an empty string, which decodes
        // without an error, so the type is tested too.
        if (!o.value("systemFields").isString() || !bytes) return {};
        s.systemFields = *bytes;
    }
    if (o.contains("uploadedBackground")) {
        if (!o.value("uploadedBackground").isString()) return {};
        s.uploadedBackground = o.value("uploadedBackground").toString();
    }
    if (o.contains("media")) {
        if (!o.value("media").isArray()) return {};
        QStringList names;
        for (const QJsonValue& v : o.value("media").toArray()) {
            if (!v.isString()) return {};
            names.append(v.toString());
        }
        s.media = names;
    }
    return s;
}

QByteArray Sidecar::toJson() const {
    QJsonObject o;
    if (systemFields) o.insert("systemFields", QString::fromLatin1(systemFields->toBase64()));
    if (uploadedBackground) o.insert("uploadedBackground", *uploadedBackground);
    // An empty list is written as [] and comes back as an empty list, while an unset one leaves no
    // key and comes back unset.
    if (media) o.insert("media", QJsonArray::fromStringList(*media));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

Sidecar Sidecar::load(const QString& projectFolder) {
    const auto json = files::Folder::openNoLink(projectFolder).read(kFileName, kSizeLimit);
    return json ? fromJson(*json) : Sidecar{};
}

void Sidecar::write(const QString& projectFolder) const {
    // Stops early when the project folder is gone, as there is nothing left to write into.
    if (!QFileInfo(projectFolder).isDir()) return;
    files::writeAtomically(QDir(projectFolder).filePath(kFileName), toJson());
}

} // namespace brisma::sync
