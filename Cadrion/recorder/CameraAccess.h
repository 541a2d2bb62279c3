#pragma once

#include <QString>

namespace brisma {

// Whether we may open the phones' capture devices. On Linux a phone's screen arrives through a
// Video4Linux2 node, and access is the right to open it (usually membership of the "video" group).
enum class CameraAccess { granted, denied };

// Denied when video nodes exist in `deviceFolder` and none of them can be opened for lack of permission.
// No nodes at all is no refusal: the phone may be plugged in later.
CameraAccess cameraAccess(const QString& deviceFolder = QStringLiteral("/dev"));

} // namespace brisma
