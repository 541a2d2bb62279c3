/*
 * Builds a centred column with the app badge, name, version line, one sentence and a row of link
 * buttons. Everything is made once in the constructor, and afterwards only the clicks do anything,
 * each passing its page's address to UrlOpener.
 */
#include "Cadrion/shell/AboutBrismaContent.h"

#include "Cadrion/kit/AppBadge.h"
#include "Cadrion/kit/AppVersion.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/WebLink.h"
#include "Cadrion/shell/UrlOpener.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace brisma {

QString AboutBrismaContent::versionLine() {
    return QStringLiteral("Version ") + appVersionText();
}

AboutBrismaContent::AboutBrismaContent(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("aboutContent"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    // With no spacing of its own, the column's gaps are exactly the addSpacing calls between the
    // parts.
    column->setSpacing(0);
    // Parts are created without a parent; the layout hands them to this widget, which then owns
    // and deletes them.
    column->addWidget(new AppBadge(80), 0, Qt::AlignHCenter);
    column->addSpacing(12);
    QLabel* name = plainLabel(QStringLiteral("Brisma"), TextStyle::title1, QFont::Bold);
    name->setAlignment(Qt::AlignCenter);
    column->addWidget(name);
    column->addSpacing(2);
    QLabel* version = plainLabel(versionLine(), TextStyle::callout);
    version->setObjectName(QStringLiteral("version"));
    version->setAlignment(Qt::AlignCenter);
    setTextTone(version, TextTone::secondary);
    column->addWidget(version);
    column->addSpacing(12);
    QLabel* sentence =
        plainLabel(QStringLiteral("Record your iPhone and turn it into a video worth sharing: real iPhone "
                                  "frames, backgrounds, zooms and 4K export."),
                   TextStyle::body);
    sentence->setAlignment(Qt::AlignCenter);
    sentence->setWordWrap(true);
    setTextTone(sentence, TextTone::secondary);
    column->addWidget(sentence);
    column->addSpacing(20);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Equal stretches at both ends of the row keep the buttons centred at any width.
    row->addStretch(1);
    const QList<QPair<QString, QUrl>> pages{{QStringLiteral("Website"), WebLink::site()},
                                            {QStringLiteral("Support"), WebLink::support()},
                                            {QStringLiteral("Privacy"), WebLink::privacy()},
                                            {QStringLiteral("Terms"), WebLink::terms()}};
    for (const auto& [title, url] : pages) {
        auto* link = new MacButton({title, std::nullopt});
        link->setObjectName(title);
        // The address is captured by copy because the list of pages is gone once the constructor
        // returns. The button pointer stays valid, since the button itself sends the signal.
        connect(link, &QAbstractButton::clicked, this, [url, link] { UrlOpener::open(url, link); });
        row->addWidget(link);
        // Kept in the order of the list above, Website first and Terms last; the pointers do not
        // own the buttons.
        links_.append(link);
    }
    row->addStretch(1);
    column->addLayout(row);
}

} // namespace brisma
