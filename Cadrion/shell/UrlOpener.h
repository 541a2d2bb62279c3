#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

namespace brisma {

// Opens a web page in the desktop's browser. When nothing opens it (no browser is set up), an alert over
// `near`'s window says so and gives the address to type in. Tests replace the handler to see exactly what
// would open, and whether it did.
namespace UrlOpener {
using Handler = std::function<bool(const QUrl&)>;
bool open(const QUrl& url, QWidget* near = nullptr);
// Nothing restores the browser.
void setHandler(Handler handler);
QString failureMessage(const QUrl& url);
} // namespace UrlOpener

} // namespace brisma
