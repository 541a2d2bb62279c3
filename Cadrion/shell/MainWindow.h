#pragma once

#include <QMainWindow>

namespace brisma {

class BrismaCommands;
class MacRootView;
class MacUpdateRoot;
class ProjectStore;

// The application's one window: the root view as its content, behind the update gate (which shows the
// required-update screen in its place when needed), at least 1040 × 680, sized and centred on its screen
// once per installation ("macWindowSized").
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(ProjectStore& store, QWidget* parent = nullptr);

    MacRootView* rootView() const { return root_; }
    MacUpdateRoot* updateRoot() const { return gate_; }
    BrismaCommands* commands() const { return commands_; }

    // The first-launch frame on a screen of the given available geometry: 86 % of it, at most
    // 1440 × 920, centred.
    static QRect firstLaunchFrame(const QRect& screen);
    static constexpr QSize kMinimumSize{1040, 680};
    static inline const QString kSizedKey = QStringLiteral("macWindowSized");
    // The frame the window had when it was last closed, given back at the next launch (as the desktop
    // does for windows of its own).
    static inline const QString kFrameKey = QStringLiteral("mainWindowFrame");

    // The minimum size, and the first-launch size when it has not been given yet.
    void sizeWindow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    MacRootView* root_;
    MacUpdateRoot* gate_;
    BrismaCommands* commands_;
};

} // namespace brisma
