#include "Cadrion/shell/UrlOpener.h"

#include <QDesktopServices>

namespace brisma::UrlOpener {

namespace {
Handler& slot() {
    static Handler handler;
    return handler;
}
} // namespace

void open(const QUrl& url) {
    if (slot())
        slot()(url);
    else
        QDesktopServices::openUrl(url);
}

void setHandler(Handler handler) {
    slot() = std::move(handler);
}

} // namespace brisma::UrlOpener
