/*
 * Checks identifiers and file names strictly before they are used, and writes identifiers in one
 * fixed form.
 */
#include "Cadrion/model/Identifiers.h"

namespace brisma {

namespace {
bool isHex(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
} // namespace

std::optional<QUuid> parseUuid(QStringView s) {
    if (s.size() != 36) return std::nullopt;
    for (int i = 0; i < 36; ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != u'-' : !isHex(s[i])) return std::nullopt;
    }
    // The shape is checked first because fromString also takes braces and reports failure only as
    // a null UUID. An all-zero text is accepted and yields that null value.
    return QUuid::fromString(s);
}

QString uuidString(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

bool isPlainFileName(QStringView name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c == QChar(0)) return false;
    return true;
}

} // namespace brisma
