#pragma once

// Small shared functions: colour strings, the time and speed labels, and the pattern tile key
// (PatternSettings::cacheKey, declared with the type). Free of state; safe on any thread.

#include <QColor>
#include <QString>

namespace brisma {

// Reads a colour string: blanks around it and one leading "#" are ignored, then the hexadecimal number at
// the start (an optional "0x" is accepted) gives red, green and blue in its low 24 bits. Text without
// hexadecimal digits gives black. Always opaque sRGB.
QColor colorFromHex(const QString& text);
// "#RRGGBB" in upper case; components outside [0, 1] are limited to it.
QString hexString(const QColor& color);

// "m:ss" with whole minutes (not limited to 59); negative or invalid times give 0:00.
QString clockText(double seconds);
// "m:ss.t", the tenths cut, never rounded.
QString clockTextWithTenths(double seconds);
// "2×", "0.5×", in the user's current locale ("0,5×" where the decimal separator is a comma).
QString speedLabel(double speed);

} // namespace brisma
