/*
 * Checks bare host names and splits off an optional port, refusing the whole text when either part
 * is wrong.
 */
#include "Cadrion/model/HostNames.h"

#include <QRegularExpression>
#include <algorithm>

namespace brisma::HostNames {

bool isValid(const QString& host) {
    // The look-ahead limits the whole name to 253 characters; each label starts and ends with a
    // letter or digit.
    static const QRegularExpression re(
        QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-"
                       "9-]{0,61}[A-Za-z0-9])?)*$"));
    return re.match(host).hasMatch();
}

std::optional<HostAndPort> parseHostAndPort(const QString& text) {
    // With several colons, as in "a:b:80", the host part keeps one and isValid refuses it.
    const qsizetype colon = text.lastIndexOf(u':');
    const QString host = colon < 0 ? text : text.left(colon);
    if (!isValid(host)) return std::nullopt;
    if (colon < 0) return HostAndPort{host.toLower(), -1};
    const QString digits = text.mid(colon + 1);
    // Digits only: toInt alone would take a sign or blanks.
    if (digits.isEmpty() || digits.size() > 5 ||
        std::any_of(digits.begin(), digits.end(), [](QChar c) { return c < u'0' || c > u'9'; }))
        return std::nullopt;
    // At most five digits arrive here, so toInt cannot overflow.
    const int port = digits.toInt();
    if (port < 1 || port > 65535) return std::nullopt;
    return HostAndPort{host.toLower(), port};
}

} // namespace brisma::HostNames
