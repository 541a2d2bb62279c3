#pragma once

#include "Cadrion/store/ProjectStore.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace brisma {

// What the window knows of the iPhone recorder: the flag that presents the recording sheet, the id of
// the project a finished recording became, and the store recordings are imported into. The recorder
// registers the factory of its sheet at start-up; the window's opener presents it. GUI thread only;
// unchanged writes are silent.
class RecorderLink : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY isPresentedChanged)

public:
    // Makes the recording sheet over `parent`; the sheet closes itself when it is done.
    using SheetFactory = std::function<QDialog*(QWidget* parent)>;

    static RecorderLink& shared();
    explicit RecorderLink(QObject* parent = nullptr) : QObject(parent) {}

    bool isPresented() const { return m_presented; }
    void setPresented(bool presented);
    // Sets the flag unless it is already set (the menu items and buttons that ask for a recording).
    void requestRecording() { setPresented(true); }

    const std::optional<QUuid>& finished() const { return m_finished; }
    void setFinished(const std::optional<QUuid>& id);

    ProjectStore* store() const { return m_store; }
    void setStore(ProjectStore* store) { m_store = store; }

    static void setSheetFactory(SheetFactory factory);
    static const SheetFactory& sheetFactory();

signals:
    void isPresentedChanged(bool presented);
    void finishedChanged();

private:
    bool m_presented = false;
    std::optional<QUuid> m_finished;
    QPointer<ProjectStore> m_store;
};

} // namespace brisma
