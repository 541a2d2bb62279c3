#pragma once

#include "Cadrion/actions/EditorTool.h"

#include <QObject>
#include <optional>

namespace brisma {

// A command for screenshot automation. Equal when of the same case and, for the two cases that carry
// one, of the same payload.
class DriverCommand {
public:
    enum class Case {
        onboardingPage,
        tool,
        welcome,
        closeAll,
        help,
        guide,
        openFirstProject,
        edit,
        settings,
        fakeRecording,
        dark
    };

    static DriverCommand onboardingPage(int page) { return DriverCommand(Case::onboardingPage, page, {}); }
    static DriverCommand tool(EditorTool tool) { return DriverCommand(Case::tool, 0, tool); }
    // Any case without a payload.
    static DriverCommand plain(Case c) { return DriverCommand(c, 0, {}); }

    Case which() const { return case_; }
    int page() const { return page_; }              // onboardingPage only
    EditorTool editorTool() const { return tool_; } // tool only

    friend bool operator==(const DriverCommand& a, const DriverCommand& b) {
        if (a.case_ != b.case_) return false;
        if (a.case_ == Case::onboardingPage) return a.page_ == b.page_;
        if (a.case_ == Case::tool) return a.tool_ == b.tool_;
        return true;
    }

private:
    DriverCommand(Case c, int page, EditorTool tool) : case_(c), page_(page), tool_(tool) {}
    Case case_;
    int page_ = 0;
    EditorTool tool_ = EditorTool::device;
};

// The process-wide slot through which automation hands a command to the interface; the views that
// understand it react when it changes. Unchanged writes are silent. GUI thread only.
class UIDriver : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    static UIDriver& shared();
    explicit UIDriver(QObject* parent = nullptr) : QObject(parent) {}

    const std::optional<DriverCommand>& command() const { return command_; }
    void setCommand(const std::optional<DriverCommand>& command);
    bool active() const { return active_; }
    void setActive(bool active);

signals:
    void commandChanged();
    void activeChanged(bool active);

private:
    std::optional<DriverCommand> command_;
    bool active_ = false;
};

} // namespace brisma
