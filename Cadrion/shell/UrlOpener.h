#pragma once

#include <QUrl>
#include <functional>

namespace brisma {

// Opens a web page in the desktop's browser. Tests replace the handler to see exactly what would open.
namespace UrlOpener {
using Handler = std::function<void(const QUrl&)>;
void open(const QUrl& url);
// Nothing restores the browser.
void setHandler(Handler handler);
} // namespace UrlOpener

} // namespace brisma
