#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace brisma::test {

// Stands in for the desktop's handler of an address scheme (QDesktopServices::setUrlHandler).
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace brisma::test
