#pragma once

#include <QDialog>

class QAbstractButton;

namespace brisma {

class AboutBrismaContent;

// The About sheet: the About content and "Done" (Return), 450 points wide.
class AboutBrismaSheet : public QDialog {
    Q_OBJECT
public:
    explicit AboutBrismaSheet(QWidget* parent = nullptr);
    AboutBrismaContent* content() const { return content_; }
    QAbstractButton* doneButton() const { return done_; }

private:
    AboutBrismaContent* content_;
    QAbstractButton* done_;
};

} // namespace brisma
