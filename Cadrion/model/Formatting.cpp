/*
 * Parses and writes colour strings, formats times and speeds as labels, and builds a text key from
 * pattern settings. Both clock labels pass their time through clockSeconds first, and the key
 * writes its numbers with appendFixed. Only speedLabel follows the user's locale.
 */
#include "Cadrion/model/Formatting.h"

#include "Cadrion/model/CadrionProject.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

namespace brisma {

// "#1A2B3C" gives 26, 43, 60. With eight digits the first two fall outside the low 24 bits and are
// ignored. Short forms are not expanded: "FFF" is the number 0x000FFF, so red 0, green 15, blue
// 255.
QColor colorFromHex(const QString& text) {
    qsizetype i = 0, end = text.size();
    auto blank = [&](qsizetype k) { return text[k] == u' ' || text[k] == u'\t'; };
    while (i < end && blank(i))
        ++i;
    while (end > i && blank(end - 1))
        --end;
    if (i < end && text[i] == u'#') ++i;
    // A hexadecimal scanner skips white space and accepts a "0x" before the digits.
    while (i < end && text[i].isSpace())
        ++i;
    // The prefix is skipped only if a digit follows; in "0xg" the 0 is the number and reading
    // stops at the x.
    if (end - i > 2 && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        const QChar c = text[i + 2];
        if (c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')) i += 2;
    }
    // Once saturated the value stays at its maximum, so such a text gives white.
    std::uint64_t value = 0;
    for (; i < end; ++i) {
        const char16_t c = text[i].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        // An overflowing number saturates, as the scanner does.
        value = value > (std::numeric_limits<std::uint64_t>::max() >> 4)
                    ? std::numeric_limits<std::uint64_t>::max()
                    : (value << 4) | std::uint64_t(digit);
    }
    return QColor::fromRgb(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

QString hexString(const QColor& color) {
    double r = 0, g = 0, b = 0;
    // An invalid colour keeps the zeros and gives "#000000".
    if (color.isValid()) {
        const QColor c = color.toExtendedRgb();
        r = c.redF();
        g = c.greenF();
        b = c.blueF();
    }
    // The `c > 0` test also sends NaN to 0 before the integer conversion. 0.5 gives 127.5, rounded
    // to 128, or "80".
    auto byte = [](double c) { return c > 0 ? int(std::round(std::min(c, 1.0) * 255)) : 0; };
    return QString::asprintf("#%02X%02X%02X", byte(r), byte(g), byte(b));
}

namespace {
// Whole seconds of a time; negative, NaN and infinite times count as 0.
double clockSeconds(double t) {
    // A valid time keeps its fraction, which clockTextWithTenths needs; filtering here keeps NaN
    // and infinity away from the integer casts.
    return std::isfinite(t) && t >= 0 ? t : 0;
}
} // namespace

QString clockText(double seconds) {
    const auto n = static_cast<long long>(clockSeconds(seconds));
    return QString::asprintf("%lld:%02lld", n / 60, n % 60);
}

QString clockTextWithTenths(double seconds) {
    const double t = clockSeconds(seconds);
    const auto n = static_cast<long long>(t);
    // For 59.96 this gives 9 and the label "0:59.9"; rounding up would have to carry into the
    // seconds.
    const int tenths = int(std::fmod(t * 10, 10));
    return QString::asprintf("%lld:%02lld.%d", n / 60, n % 60, tenths);
}

QString speedLabel(double speed) {
    static const QString times = QStringLiteral("\u00D7");
    // The limit keeps the cast within range of long long.
    if (std::isfinite(speed) && speed == std::trunc(speed) && std::abs(speed) < 1e15)
        return QString::number(static_cast<long long>(speed)) + times;
    // At most two fraction digits, ties to even as the platform's number formatter rounds, then the
    // shortest form so 0.50 reads 0.5.
    const double rounded = std::isfinite(speed) ? std::nearbyint(speed * 100) / 100 : speed;
    // 0.125 becomes 12.5, then the even 12, and reads 0.12.
    return QLocale().toString(rounded, 'f', QLocale::FloatingPointShortest) + times;
}

namespace {
// The largest double has 309 digits before the point, so the buffer suffices for the precisions of
// 0 to 2 used here. to_chars writes no terminating NUL, hence the explicit length.
void appendFixed(QString& out, double v, int precision) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, precision);
    out += QLatin1String(buffer, result.ptr - buffer);
}
} // namespace

// Values that print alike share a key: spacings 24.01 and 24.04 both give "24.0". The pattern,
// canvas size and scale are not part of it.
QString PatternSettings::cacheKey() const {
    // Locale-independent: a point is the separator whatever the user's locale.
    QString key = color.value_or(QStringLiteral("auto"));
    key += u'|';
    appendFixed(key, opacity, 2);
    key += u'|';
    appendFixed(key, size, 1);
    key += u'|';
    appendFixed(key, spacing, 1);
    key += u'|';
    appendFixed(key, thickness, 2);
    key += u'|';
    appendFixed(key, rotation, 0);
    return key;
}

} // namespace brisma
