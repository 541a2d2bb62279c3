/*
 * Tries a page through one shared handler, or through the desktop when that handler is empty, and
 * turns a false result into an alert. The caller gets the same result back.
 */
#include "Cadrion/shell/UrlOpener.h"

#include "Cadrion/shell/MacAlert.h"

#include <QApplication>
#include <QDesktopServices>
#include <QWidget>

namespace brisma::UrlOpener {

namespace {
Handler& slot() {
    static Handler handler;
    return handler;
}

void sayItDidNotOpen(const QUrl& url, QWidget* near) {
    // Without a widget the active window is the parent, and that is null when the application has
    // none active.
    QWidget* parent = near ? near->window() : QApplication::activeWindow();
    auto* alert = new MacAlert(QStringLiteral("Couldn't Open the Page"), failureMessage(url), parent);
    alert->setObjectName(QStringLiteral("linkAlert"));
    alert->addButton(QStringLiteral("OK"), MacAlert::Role::normal, true);
    // open() returns at once, so the alert has to delete itself when closed.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->open();
}
} // namespace

bool open(const QUrl& url, QWidget* near) {
    const bool opened = slot() ? slot()(url) : QDesktopServices::openUrl(url);
    if (!opened) sayItDidNotOpen(url, near);
    return opened;
}

void setHandler(Handler handler) {
    slot() = std::move(handler);
}

QString failureMessage(const QUrl& url) {
    return QStringLiteral("No web browser is set up on this computer. To read the page, open %1 in a browser.")
        .arg(url.toDisplayString());
}

} // namespace brisma::UrlOpener
