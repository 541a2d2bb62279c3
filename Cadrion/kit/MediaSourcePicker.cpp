/*
 * Offers a two-item menu under a caller-supplied label and brings back one image or video. Both
 * items open a dialog from makeDialog() without blocking, and the result arrives in its finished
 * handler. The library route checks the kind, stores the original's URL and emits
 * photosItemChanged(), while the file route passes a temporary copy to onFile_. One flag for each
 * route keeps its dialog from opening twice.
 */
#include "Cadrion/kit/MediaSourcePicker.h"

#include "Cadrion/kit/AppIcon.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <QUuid>

namespace brisma {
namespace {

// Tints the icon with the widget's current text colour; the result is a fixed pixmap that does not
// follow later palette changes.
QIcon menuIcon(AppIcon icon, const QWidget* w) {
    const MenuImage m = menuImage(icon, 20.0, false);
    return QIcon(QPixmap::fromImage(colorized(m.image, w->palette().color(QPalette::WindowText))));
}

} // namespace

MediaSourcePicker::MediaSourcePicker(Kind kind, FileHandler onFile, QWidget* label, QWidget* parent)
    : QAbstractButton(parent), kind_(kind), onFile_(std::move(onFile)), label_(label),
      menu_(new QMenu(this)) {
    if (label_) {
        // The picker becomes the label's parent and so destroys it with itself.
        label_->setParent(this);
        // Mouse events pass through the label, otherwise it would take the clicks meant for the
        // button.
        label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    QAction* photos = menu_->addAction(menuIcon(AppIcon::photoLibrary, this), QStringLiteral("From Photos…"));
    QAction* files = menu_->addAction(menuIcon(AppIcon::importVideo, this), QStringLiteral("From Files…"));
    // The template icons take the menu's text colour of the scheme in force when it opens.
    connect(menu_, &QMenu::aboutToShow, this, [this, photos, files] {
        photos->setIcon(menuIcon(AppIcon::photoLibrary, menu_));
        files->setIcon(menuIcon(AppIcon::importVideo, menu_));
    });
    connect(photos, &QAction::triggered, this, &MediaSourcePicker::openPhotos);
    connect(files, &QAction::triggered, this, &MediaSourcePicker::openFiles);
    // The menu opens at the button's left edge, 4 points below it.
    connect(this, &QAbstractButton::clicked, this,
            [this] { menu_->popup(mapToGlobal(QPoint(0, height() + 4))); });
}

QSize MediaSourcePicker::sizeHint() const {
    // Without a label there is nothing to measure, so a fixed size stands in.
    return label_ ? label_->sizeHint() : QSize(80, 30);
}

void MediaSourcePicker::resizeEvent(QResizeEvent*) {
    // The label is in no layout and has to be stretched by hand; as paintEvent() is empty, it is
    // all the button shows.
    if (label_) label_->setGeometry(rect());
}

// These patterns only narrow what the dialog lists; accepts() makes the actual decision from the
// MIME type.
QStringList MediaSourcePicker::contentTypes(Kind kind) {
    if (kind == Kind::video)
        return {QStringLiteral("*.mov"), QStringLiteral("*.mp4"),  QStringLiteral("*.m4v"),
                QStringLiteral("*.mkv"), QStringLiteral("*.webm"), QStringLiteral("*.avi"),
                QStringLiteral("*.mts")};
    return {QStringLiteral("*.png"),  QStringLiteral("*.jpg"),  QStringLiteral("*.jpeg"),
            QStringLiteral("*.heic"), QStringLiteral("*.heif"), QStringLiteral("*.webp"),
            QStringLiteral("*.gif"),  QStringLiteral("*.bmp"),  QStringLiteral("*.tif"),
            QStringLiteral("*.tiff")};
}

// For a video picker, video/mp4 passes at once and image/png does not. A type with another prefix
// still passes if one of its ancestors is of the wanted kind; an unrecognised file is refused.
bool MediaSourcePicker::accepts(Kind kind, const QString& path) {
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(path);
    const QString prefix = kind == Kind::video ? QStringLiteral("video/") : QStringLiteral("image/");
    if (mime.name().startsWith(prefix)) return true;
    for (const QString& parent : mime.allAncestors())
        if (parent.startsWith(prefix)) return true;
    return false;
}

std::optional<QUrl> MediaSourcePicker::copyToTemporary(Kind kind, const QString& path) {
    if (!accepts(kind, path)) return std::nullopt;
    // suffix() is the part after the last point, so "trip.day1.mov" becomes an uppercase UUID
    // followed by ".mov". The new name also matters because QFile::copy() refuses to overwrite an
    // existing file.
    const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('.') +
                         QFileInfo(path).suffix();
    const QString target = QDir(QDir::tempPath()).filePath(name);
    if (!QFile::copy(path, target)) return std::nullopt;
    return QUrl::fromLocalFile(target);
}

// The library flag changes the title, the start folder and the sidebar; the file mode, modality
// and filter are shared. For videos the filter reads "Videos (*.mov *.mp4 …)".
QFileDialog* MediaSourcePicker::makeDialog(bool library) {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    QString start = library ? (kind_ == Kind::video ? movies : pictures)
                            : QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    auto* d = new QFileDialog(window(), library ? QStringLiteral("Photos") : QStringLiteral("Choose a File"),
                              start);
    // The dialog disposes of itself after closing. Qt defers that deletion, so the finished
    // handlers can still read the selected files.
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setFileMode(QFileDialog::ExistingFile);
    d->setAcceptMode(QFileDialog::AcceptOpen);
    d->setWindowModality(Qt::WindowModal);
    const QString what = kind_ == Kind::video ? QStringLiteral("Videos") : QStringLiteral("Images");
    d->setNameFilter(what + QStringLiteral(" (") + contentTypes(kind_).join(QLatin1Char(' ')) +
                     QLatin1Char(')'));
    if (library) d->setSidebarUrls({QUrl::fromLocalFile(pictures), QUrl::fromLocalFile(movies)});
    return d;
}

void MediaSourcePicker::openPhotos() {
    if (showPhotos_) return;
    showPhotos_ = true;
    QFileDialog* d = makeDialog(true);
    connect(d, &QFileDialog::finished, this, [this, d](int result) {
        // finished() comes for a cancelled dialog too, so the flag is cleared before the result is
        // looked at; otherwise one cancel would block every later opening.
        showPhotos_ = false;
        if (result != QDialog::Accepted || d->selectedFiles().isEmpty()) return;
        const QString chosen = d->selectedFiles().first();
        // The name filter does not settle the kind, so it is checked again; a refused file leaves
        // the previous photosItem_ in place.
        if (!accepts(kind_, chosen)) return;
        photosItem_ = QUrl::fromLocalFile(chosen);
        emit photosItemChanged(photosItem_);
    });
    // open() returns at once, which is why the outcome is handled in the connected function and
    // not after this line.
    d->open();
}

void MediaSourcePicker::openFiles() {
    if (showFiles_) return;
    showFiles_ = true;
    QFileDialog* d = makeDialog(false);
    connect(d, &QFileDialog::finished, this, [this, d](int result) {
        showFiles_ = false;
        if (result != QDialog::Accepted || d->selectedFiles().isEmpty()) return;
        // A failed copy is dropped: nothing is handed on.
        if (const std::optional<QUrl> copy = copyToTemporary(kind_, d->selectedFiles().first());
            copy && onFile_)
            onFile_(*copy);
    });
    d->open();
}

} // namespace brisma
