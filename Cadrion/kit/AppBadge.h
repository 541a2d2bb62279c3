#pragma once

#include <QImage>
#include <QWidget>

namespace brisma {

// The application's icon ("AppIconImage") in a square of `size` points with a soft shadow below it.
class AppBadge : public QWidget {
    Q_OBJECT
public:
    explicit AppBadge(double size, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // The icon artwork itself, drawn at the given side in pixels.
    static QImage artwork(int side);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
};

// The brand mark ("Logo") in a square of `size` points, no shadow.
class BrandLogo : public QWidget {
    Q_OBJECT
public:
    explicit BrandLogo(double size, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    static QImage artwork(int side);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
};

} // namespace brisma
