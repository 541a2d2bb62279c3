#pragma once

#include "Cadrion/kit/AppIcon.h"

#include <QAbstractButton>
#include <QColor>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace brisma {

class Icon;

// A settings line: a 26-point icon disc, the title (and a wrapping detail line), then the trailing
// control after at least 12 points. At least 30 points high.
class SettingsRow : public QWidget {
    Q_OBJECT
public:
    SettingsRow(AppIcon icon, const QColor& color, const QString& title, const std::optional<QString>& detail,
                QWidget* trailing, QWidget* parent = nullptr);
    QLabel* titleLabel() const { return title_; }
    QLabel* detailLabel() const { return detail_; }
    QWidget* trailing() const { return trailing_; }

private:
    QLabel* title_;
    QLabel* detail_ = nullptr;
    QWidget* trailing_;
};

// A row that opens a web page in the browser; the whole row is the hit area.
class SettingsLinkRow : public QAbstractButton {
    Q_OBJECT
public:
    using Opener = std::function<void(const QUrl&)>;
    SettingsLinkRow(AppIcon icon, const QColor& color, const QString& title, const QUrl& url,
                    QWidget* parent = nullptr);
    QUrl url() const { return url_; }
    // Replaces the default opener (the desktop's browser); for tests.
    void setOpener(Opener opener) { opener_ = std::move(opener); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void tintChevron();

    QUrl url_;
    Icon* chevron_ = nullptr;
    Opener opener_;
    SettingsRow* row_;
};

} // namespace brisma
