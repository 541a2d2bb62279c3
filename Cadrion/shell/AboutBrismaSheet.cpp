/*
 * Builds the whole window-modal About dialog in its constructor: the About content stacked above a
 * Done button whose click accepts the dialog.
 */
#include "Cadrion/shell/AboutBrismaSheet.h"

#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/MacSheet.h"
#include "Cadrion/shell/AboutBrismaContent.h"

#include <QVBoxLayout>

namespace brisma {

AboutBrismaSheet::AboutBrismaSheet(QWidget* parent) : QDialog(parent) {
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("About Brisma"));
    setObjectName(QStringLiteral("about"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(36, 32, 36, 24);
    column->setSpacing(0);
    // Made without a parent; adding it to the sheet's layout makes the sheet its owner.
    content_ = new AboutBrismaContent;
    column->addWidget(content_);
    column->addSpacing(22);
    auto* done = new MacButton({QStringLiteral("Done"), std::nullopt});
    done->setFixedWidth(170);
    macPrimaryButton(done, true);
    connect(done, &QAbstractButton::clicked, this, &QDialog::accept);
    column->addWidget(done, 0, Qt::AlignHCenter);
    done_ = done;
    setFixedWidth(450);
    fittedSheet(this);
}

} // namespace brisma
