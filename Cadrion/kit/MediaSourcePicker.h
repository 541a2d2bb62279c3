#pragma once

#include <QAbstractButton>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

class QFileDialog;
class QMenu;

namespace brisma {

// Brings one image or one video in, from the photo library (the user's Pictures and Videos folders) or
// from any folder. The label is the caller's widget; clicking it shows "From Photos…" and "From Files…".
// A library choice is handed back as it is (the caller loads it); a file choice is first copied into the
// temporary folder under a new UUID and the copy goes to onFile.
class MediaSourcePicker : public QAbstractButton {
    Q_OBJECT

public:
    enum class Kind { video, image };
    using FileHandler = std::function<void(const QUrl&)>;

    MediaSourcePicker(Kind kind, FileHandler onFile, QWidget* label, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    // The library item chosen last (the caller owns what it does with it); empty until one is chosen.
    QUrl photosItem() const { return photosItem_; }
    bool showPhotos() const { return showPhotos_; }
    bool showFiles() const { return showFiles_; }
    QMenu* menu() const { return menu_; }

    // Opens the photo library or the file importer (what the two menu items do).
    void openPhotos();
    void openFiles();

    // The file-name patterns the importer allows for a kind, and whether a file is of that kind.
    static QStringList contentTypes(Kind kind);
    static bool accepts(Kind kind, const QString& path);
    // The hand-over of a chosen file: a copy in the temporary folder named by a new UUID, a point and the
    // file's extension; nothing when the file is of another kind or cannot be copied.
    static std::optional<QUrl> copyToTemporary(Kind kind, const QString& path);

    QSize sizeHint() const override;

signals:
    void photosItemChanged(const QUrl& item);

protected:
    void paintEvent(QPaintEvent*) override {}
    void resizeEvent(QResizeEvent*) override;

private:
    QFileDialog* makeDialog(bool library);

    Kind kind_;
    FileHandler onFile_;
    QWidget* label_;
    QMenu* menu_;
    QUrl photosItem_;
    bool showPhotos_ = false;
    bool showFiles_ = false;
};

} // namespace brisma
