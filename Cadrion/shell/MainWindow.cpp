/*
 * Sets up the main window and looks after its size between launches. The constructor nests the
 * root view inside the update gate, makes the gate the central widget and then builds the menu
 * commands. Sizing takes one of two paths, chosen by a flag in the defaults: a first launch gets a
 * centred frame worked out from the screen, later ones get the frame that was saved when the
 * window last closed.
 */
#include "Cadrion/shell/MainWindow.h"

#include "Cadrion/actions/EditorCommands.h"
#include "Cadrion/actions/MacActions.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/recorder/IPhoneRecorder.h"
#include "Cadrion/shell/BrismaCommands.h"
#include "Cadrion/shell/MacRootView.h"
#include "Cadrion/updates/MacUpdateRoot.h"
#include "Cadrion/updates/MacUpdates.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace brisma {

MainWindow::MainWindow(ProjectStore& store, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Brisma"));
    root_ = new MacRootView(store);
    gate_ = new MacUpdateRoot(MacUpdates::shared(), root_, this);
    setCentralWidget(gate_);
    // The main window's own first-appearance work waits until it is on screen, not behind the update screen.
    connect(gate_, &MacUpdateRoot::contentAppeared, root_, &MacRootView::appeared);
    commands_ = new BrismaCommands(menuBar(), MacActions::shared(), MacUpdates::shared(),
                                   FocusedEditor::shared(), IPhoneRecorder::shared(), this);
    setMinimumSize(kMinimumSize);
    sizeWindow();
}

// Works in fractions and rounds at the end. A 1440 × 900 screen at the origin gives 1238.4 × 774
// at (100.8, 63), so the frame is 1238 × 774 at (101, 63). On 2560 × 1440 both limits apply: 1440
// × 920 at (560, 260).
QRect MainWindow::firstLaunchFrame(const QRect& screen) {
    const double w = std::min(0.86 * screen.width(), 1440.0);
    const double h = std::min(0.86 * screen.height(), 920.0);
    const double x = screen.x() + (screen.width() - w) / 2;
    const double y = screen.y() + (screen.height() - h) / 2;
    return QRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                 static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
}

void MainWindow::sizeWindow() {
    setMinimumSize(kMinimumSize);
    Defaults& defaults = Defaults::standard();
    if (defaults.boolValue(kSizedKey).value_or(false)) {
        if (const std::optional<QByteArray> frame = defaults.dataValue(kFrameKey)) restoreGeometry(*frame);
        // A restored frame can be smaller than the minimum, and there may be no stored frame at
        // all. Each side is raised on its own, so 900 × 700 becomes 1040 × 700.
        resize(std::max(width(), kMinimumSize.width()), std::max(height(), kMinimumSize.height()));
        return;
    }
    defaults.set(kSizedKey, true);
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    setGeometry(firstLaunchFrame(screen->availableGeometry()));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    Defaults::standard().set(kFrameKey, saveGeometry());
    QMainWindow::closeEvent(event);
}

} // namespace brisma
