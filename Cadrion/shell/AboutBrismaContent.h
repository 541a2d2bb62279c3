#pragma once

#include <QWidget>

class QAbstractButton;

namespace brisma {

// Who the application is: its badge, name, version, one sentence and four links to the web site. Shown
// in the About sheet and in the settings sheet's About pane. The links open through UrlOpener.
class AboutBrismaContent : public QWidget {
    Q_OBJECT
public:
    explicit AboutBrismaContent(QWidget* parent = nullptr);
    // "Website", "Support", "Privacy", "Terms".
    QList<QAbstractButton*> links() const { return links_; }
    static QString versionLine();

private:
    QList<QAbstractButton*> links_;
};

} // namespace brisma
