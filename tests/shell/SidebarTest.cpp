/*
 * Checks the recordings sidebar from its plain functions up to the whole window. The search
 * filter, day grouping and row texts are tested on projects made in memory; the rest imports
 * recordings into a real store, shows the root window and compares the list's text lines, the
 * selection, the editor and the alerts after each action. Selecting a row opens an editor in the
 * detail column, and store or sync changes must reach both columns. The last test writes its
 * projects straight to disk and checks how many pictures the store's cache holds.
 */
#include "Cadrion/kit/SearchField.h"
#include "Cadrion/kit/ToolbarButton.h"
#include "Cadrion/shell/DaySections.h"
#include "Cadrion/shell/MacAlert.h"
#include "Cadrion/shell/RecordingsSidebar.h"
#include "Cadrion/model/Identifiers.h"
#include "Cadrion/store/ThumbnailCache.h"
#include "ShellTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace brisma;
using namespace brisma::test;

namespace {

// The id comes with the default-made project, so two projects of the same name still differ; the
// picture test also uses it as the folder name.
CadrionProject named(const QString& name, const QDateTime& created = QDateTime::currentDateTime()) {
    CadrionProject p;
    p.name = name;
    // The project keeps its creation moment as a number of seconds, so the date is converted here.
    p.created = CadrionProject::referenceSeconds(created);
    return p;
}

QStringList names(const QList<CadrionProject>& projects) {
    QStringList out;
    for (const CadrionProject& p : projects)
        out << p.name;
    return out;
}

TEST(SearchFilter, TrimsBlanksAndIgnoresCase) {
    // "TRIP" tests the case rule. "Strip\nmall" contains "trip" inside a word and has a line
    // break, so it is the one name that "trip\n" can find.
    const QList<CadrionProject> all{named("My Trip Reel"), named("Beach"), named("TRIP"),
                                    named("Strip\nmall")};
    struct Case {
        QString search;
        QStringList expected;
    };
    const QList<Case> cases{
        {"", {"My Trip Reel", "Beach", "TRIP", "Strip\nmall"}},
        {"   ", {"My Trip Reel", "Beach", "TRIP", "Strip\nmall"}},
        {"trip", {"My Trip Reel", "TRIP", "Strip\nmall"}},
        {"trip\t", {"My Trip Reel", "TRIP", "Strip\nmall"}},
        {" reel ", {"My Trip Reel"}},
        // A line break is not trimmed: it is searched for like any other character.
        {"trip\n", {"Strip\nmall"}},
        {"nothing", {}},
    };
    // The search text is printed with a failure, since the cases share this one line.
    for (const Case& c : cases)
        EXPECT_EQ(names(filteredProjects(all, c.search)), c.expected) << c.search.toStdString();
}

TEST(DaySections, GroupsByDayNewestFirstInTheGivenZone) {
    // A named zone is used instead of the machine's own, so the day borders fall at the same
    // moments wherever the test runs.
    const QTimeZone zone("Europe/Berlin");
    auto at = [&](int y, int m, int d, int h, int min) {
        return QDateTime(QDate(y, m, d), QTime(h, min), zone);
    };
    // Store order, newest first as loaded; two of them share a moment.
    const QList<CadrionProject> projects{
        named("Future", at(2026, 3, 20, 8, 0)),
        named("Late", at(2026, 3, 12, 17, 0)),
        named("Early", at(2026, 3, 12, 9, 0)),
        named("Same A", at(2026, 3, 11, 12, 0)),
        named("Same B", at(2026, 3, 11, 12, 0)),
        named("Midnight", at(2026, 3, 11, 0, 0)),
        named("Before midnight", at(2026, 3, 10, 23, 59)),
        named("Week ago", at(2026, 3, 5, 10, 0)),
    };
    // The first three are handed over out of order, as Early, Future, Late, so the grouping has to
    // sort by itself. The two that share a moment must keep the order they came in.
    const QList<DaySection> sections = daySections({projects[2], projects[0], projects[1], projects[3],
                                                    projects[4], projects[5], projects[6], projects[7]},
                                                   zone);
    // Eight recordings fall on five days: March 20, 12, 11, 10 and 5. Days without a recording get
    // no section.
    ASSERT_EQ(sections.size(), 5);
    EXPECT_EQ(sections[0].day, QDate(2026, 3, 20));
    EXPECT_EQ(names(sections[1].projects), (QStringList{"Late", "Early"}));
    // A day begins at midnight exactly: 0:00 on March 11 belongs to the 11th, while 23:59 the
    // minute before goes into the section for the 10th.
    EXPECT_EQ(names(sections[2].projects), (QStringList{"Same A", "Same B", "Midnight"}));
    EXPECT_EQ(names(sections[3].projects), (QStringList{"Before midnight"}));
    EXPECT_EQ(sections[4].day, QDate(2026, 3, 5));

    // The same moments seen from another zone fall on other days.
    const QList<DaySection> tokyo = daySections({projects[6]}, QTimeZone("Asia/Tokyo"));
    // 23:59 on March 10 in Berlin is 22:59 UTC, which is already 7:59 on March 11 in Tokyo.
    EXPECT_EQ(tokyo[0].day, QDate(2026, 3, 11));

    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // Today is passed in along with the locale, so the titles do not depend on the clock or
    // language of the machine.
    const QDate today(2026, 3, 12);
    EXPECT_EQ(sectionTitle(QDate(2026, 3, 12), today, us), "Today");
    EXPECT_EQ(sectionTitle(QDate(2026, 3, 11), today, us), "Yesterday");
    EXPECT_EQ(sectionTitle(QDate(2026, 3, 4), today, us), "March 4, 2026");
    // A day in the future, possible when a clock was wrong or another device is ahead, gets its
    // plain date.
    EXPECT_EQ(sectionTitle(QDate(2026, 3, 20), today, us), "March 20, 2026");
    EXPECT_EQ(sectionTitle(QDate(2026, 3, 4), today, QLocale(QLocale::German, QLocale::Germany)),
              "4. März 2026");

    CadrionProject row = named("Row", at(2026, 3, 12, 15, 42));
    // The row shows whole seconds, cut and not rounded: 75.9 gives 75, shown as 1:15, where
    // rounding would give 1:16.
    row.duration = 75.9;
    row.trimEnd = 75.9;
    const QString time = rowTimeText(row, zone, us);
    // Just the two ends are compared, because the blank before "PM" can be an ordinary or a narrow
    // one, depending on the locale data in use.
    EXPECT_TRUE(time.startsWith("3:42") && time.endsWith("PM")) << time.toStdString();
    EXPECT_EQ(rowDurationText(row), "1:15");
}

// Adds nothing to the shared fixture. The window is left to the tests, so they can fill the store
// before it is built or watch it change afterwards.
class SidebarTest : public ShellTest {};

TEST_F(SidebarTest, EmptyStatesFollowTheStoreAndTheRestore) {
    MacRootView& view = makeRoot();
    // The list's lines are its visible texts from top to bottom, section titles and notices
    // included, which lets one comparison cover content and order.
    RecordingList* list = view.sidebar()->list();
    EXPECT_EQ(list->lines(), QStringList{"No recordings yet"});
    EXPECT_EQ(view.detail()->emptyTitle(), "Record Your iPhone");
    EXPECT_TRUE(view.detail()->emptyDetail().startsWith("Connect your iPhone's screen to this computer through a video capture device"));

    CloudSync::shared().setRestore(CloudSyncRestore::checking());
    EXPECT_EQ(list->lines(), QStringList{"Restoring from your sync server…"});
    // Progress does not alter the sentence: 1 of 3 reads the same as checking.
    CloudSync::shared().setRestore(CloudSyncRestore::restoring(1, 3));
    EXPECT_EQ(list->lines(), QStringList{"Restoring from your sync server…"});
    CloudSync::shared().setRestore(CloudSyncRestore::nothingFound());
    EXPECT_EQ(list->lines(), QStringList{"No recordings yet"});
    // A finished restore reports 2 recordings, but the store is still empty, and the list goes by
    // the store.
    CloudSync::shared().setRestore(CloudSyncRestore::finished(2));
    EXPECT_EQ(list->lines(), QStringList{"No recordings yet"});

    // Imported while the window is on screen, so both columns have to follow the store's change
    // without being rebuilt by the test.
    imported("Beach Walk");
    EXPECT_EQ(list->lines(), (QStringList{"Today", "Beach Walk"}));
    EXPECT_EQ(view.detail()->emptyTitle(), "Pick a Recording");
    EXPECT_EQ(view.detail()->emptyDetail(),
              "Choose a recording in the sidebar to edit it, or record a new one.");

    // A search that matches nothing says so instead of leaving the list blank.
    view.sidebar()->searchField()->setText("zzz");
    EXPECT_EQ(list->lines(), QStringList{"No Results"});
    EXPECT_TRUE(view.sidebar()->searchField()->clearButton()->isVisible());
    // Blanks alone are trimmed to an empty search, which brings the full list back, even though
    // the field still holds text.
    view.sidebar()->searchField()->setText("   ");
    EXPECT_EQ(list->lines(), (QStringList{"Today", "Beach Walk"}));
}

TEST_F(SidebarTest, ClickingARowOpensItAndDownloadingHidesTheEditor) {
    const CadrionProject a = imported("First");
    const CadrionProject b = imported("Second");
    MacRootView& view = makeRoot();
    EXPECT_EQ(view.sidebar()->list()->lines(), (QStringList{"Today", "Second", "First"}));

    // The signal is sent directly, which tests the window's answer to a click without depending on
    // where the row is drawn.
    emit view.sidebar()->list()->rowClicked(a.id);
    EXPECT_EQ(view.selection(), a.id);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->project.id, a.id);
    // A second click on the same row must keep it selected, not toggle it off.
    emit view.sidebar()->list()->rowClicked(a.id);
    EXPECT_EQ(view.selection(), a.id);

    store->addDownloading(a.id);
    // The editor goes while the recording is downloading, but the selection is kept: once the
    // download ends the same project opens again without another click.
    EXPECT_FALSE(view.showsEditor());
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(view.detail()->emptyTitle(), "Pick a Recording");
    store->removeDownloading(a.id);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->project.id, a.id);
    (void)b;
}

TEST_F(SidebarTest, TheListIsUsedFromTheKeyboardAsAFileList) {
    const CadrionProject a = imported("Alpha");
    const CadrionProject b = imported("Bravo");
    const CadrionProject c = imported("Charlie");
    MacRootView& view = makeRoot();
    RecordingList* list = view.sidebar()->list();
    // Newest first, so the last import is on top; the steps below count on this order.
    ASSERT_EQ(list->lines(), (QStringList{"Today", "Charlie", "Bravo", "Alpha"}));

    // The selection expected after the key. From nothing, Down moves through Charlie, Bravo and
    // Alpha and then holds; Up gives Bravo, Home gives Charlie, where Up holds, and End gives
    // Alpha.
    struct Step {
        Qt::Key key;
        QUuid selected;
    };
    // Down from nothing takes the first row; the ends hold.
    for (const Step& step : {Step{Qt::Key_Down, c.id}, Step{Qt::Key_Down, b.id}, Step{Qt::Key_Down, a.id},
                             Step{Qt::Key_Down, a.id}, Step{Qt::Key_Up, b.id}, Step{Qt::Key_Home, c.id},
                             Step{Qt::Key_Up, c.id}, Step{Qt::Key_End, a.id}}) {
        QTest::keyClick(list, step.key);
        EXPECT_EQ(view.selection(), step.selected) << "after key " << step.key;
    }
    // Moving by keys opens the editor just as a click does.
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->project.id, a.id);

    QTest::keyClick(list, Qt::Key_F2);
    auto* rename = qobject_cast<MacAlert*>(alert());
    ASSERT_NE(rename, nullptr);
    EXPECT_EQ(rename->title(), "Rename Recording");
    EXPECT_EQ(rename->textField()->text(), "Alpha");
    // The rename is dismissed so that the Delete key next acts on the list with no other alert
    // open.
    rename->reject();

    QTest::keyClick(list, Qt::Key_Delete);
    auto* confirm = qobject_cast<MacAlert*>(alert());
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(confirm->title(), "Delete Recording?");
    confirm->button("Delete Recording")->click();
    EXPECT_FALSE(store->project(a.id).has_value());
    // Without this the answered alert could still be the one that alert() returns, and the null
    // checks here and after the search would fail for the wrong reason.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the answered alert goes
    ASSERT_EQ(alert(), nullptr);

    // A selection hidden by the search is not renamed or deleted by a key.
    view.setSelection(b.id);
    // Bravo stays selected but is filtered out of the list, so a key press would otherwise act on
    // a recording the user cannot see.
    view.sidebar()->searchField()->setText("Charlie");
    QTest::keyClick(list, Qt::Key_Delete);
    QTest::keyClick(list, Qt::Key_F2);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_TRUE(store->project(b.id).has_value());
}

// Triggers the item of a row's context menu.
void choose(MacRootView& view, const QUuid& id, const QString& item) {
    // The menu has the view as its parent, but the test owns it and deletes it on return; a
    // QObject deleted early takes itself off its parent.
    std::unique_ptr<QMenu> menu(view.sidebar()->makeRowMenu(id, &view));
    QStringList titles;
    for (QAction* action : menu->actions()) {
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
        // Triggering returns without waiting for an answer, so an alert it opens is fetched by the
        // caller through alert(). The loop goes on to collect the remaining titles.
        if (action->text() == item) action->trigger();
    }
    // Each use also checks the full menu and its order, so a mistyped item name is the one thing
    // that passes here unnoticed; the caller then finds no alert or copy.
    EXPECT_EQ(titles, (QStringList{"Rename", "Duplicate", "-", "Delete"}));
}

TEST_F(SidebarTest, RenameFromTheContextMenu) {
    const CadrionProject p = imported("Holiday");
    MacRootView& view = makeRoot();

    choose(view, p.id, "Rename");
    // The local variable hides the fixture's method of the same name, hence the explicit this.
    auto* alert = qobject_cast<MacAlert*>(this->alert());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Rename Recording");
    ASSERT_NE(alert->textField(), nullptr);
    EXPECT_EQ(alert->textField()->text(), "Holiday");
    EXPECT_EQ(alert->textField()->placeholderText(), "Name");
    alert->textField()->setText("   Summer Holiday  ");
    alert->button("Save")->click();
    EXPECT_FALSE(view.flows().renaming());
    // The name is trimmed at both ends when saved, while the blank between the words stays.
    EXPECT_EQ(store->project(p.id)->name, "Summer Holiday");

    // Cancel and Escape leave the name as it is.
    for (bool escape : {false, true}) {
        choose(view, p.id, "Rename");
        alert = qobject_cast<MacAlert*>(this->alert());
        ASSERT_NE(alert, nullptr);
        alert->textField()->setText("Other");
        // Rejecting the dialog is what Escape does in a QDialog, so both ways out are covered by
        // the same checks.
        if (escape)
            alert->reject();
        else
            alert->button("Cancel")->click();
        EXPECT_FALSE(view.flows().renaming());
        EXPECT_EQ(store->project(p.id)->name, "Summer Holiday");
    }

    // A blank name is refused with a sentence and no Save; a long one keeps its first 60 characters.
    choose(view, p.id, "Rename");
    alert = qobject_cast<MacAlert*>(this->alert());
    alert->textField()->setText("  \n ");
    // Nothing but blanks and a line break counts as no name, so Save is off before anything can
    // reach the store.
    EXPECT_FALSE(alert->button("Save")->isEnabled());
    EXPECT_EQ(alert->subtitle().value_or(""), "A recording needs a name.");
    // Asks whether the label would show within the alert, which does not depend on the alert
    // itself being on screen.
    EXPECT_TRUE(alert->subtitleLabel()->isVisibleTo(alert));
    alert->textField()->setText("Summer");
    EXPECT_TRUE(alert->button("Save")->isEnabled());
    EXPECT_FALSE(alert->subtitleLabel()->isVisibleTo(alert));
    alert->reject();
    EXPECT_EQ(store->project(p.id)->name, "Summer Holiday");
    choose(view, p.id, "Rename");
    // The alert is looked up again because the previous one was rejected. 80 characters go in and
    // the first 60 are stored.
    qobject_cast<MacAlert*>(this->alert())->textField()->setText(QString(80, u'x'));
    qobject_cast<MacAlert*>(this->alert())->button("Save")->click();
    EXPECT_EQ(store->project(p.id)->name, QString(60, u'x'));
}

TEST_F(SidebarTest, DuplicateSelectsTheCopyFirstUnderToday) {
    const CadrionProject p = imported("Demo");
    const CadrionProject other = imported("Other");
    MacRootView& view = makeRoot();
    // Another recording is selected first, so the check that the copy becomes selected cannot pass
    // by chance.
    view.setSelection(other.id);

    choose(view, p.id, "Duplicate");
    ASSERT_EQ(store->projects().size(), 3);
    // The copy is the newest of the three and so comes first in the store, above the later import
    // "Other", while its original stays last.
    const CadrionProject copy = store->projects().first();
    EXPECT_EQ(copy.name, "Demo Copy");
    EXPECT_NE(copy.id, p.id);
    EXPECT_EQ(view.selection(), copy.id);
    EXPECT_EQ(view.sidebar()->list()->lines(), (QStringList{"Today", "Demo Copy", "Other", "Demo"}));
}

TEST_F(SidebarTest, DeleteAsksFirstAndClearsOnlyItsOwnSelection) {
    const CadrionProject a = imported("Keep");
    const CadrionProject b = imported("Drop");
    MacRootView& view = makeRoot();
    view.setSelection(a.id);

    // Dismissed: nothing is deleted.
    choose(view, b.id, "Delete");
    auto* alert = qobject_cast<MacAlert*>(this->alert());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Delete Recording?");
    EXPECT_EQ(alert->subtitle(),
              "This removes the recording and its edits from Brisma, here and on your other devices.");
    alert->reject();
    // Dismissing must also clear the pending request, not just close the alert.
    EXPECT_FALSE(view.flows().deleting());
    EXPECT_TRUE(store->project(b.id));

    // Another recording: the selection and its editor stay.
    choose(view, b.id, "Delete");
    // The editor's address is kept to show that deleting a different recording leaves the same
    // editor in place instead of building a new one.
    FakeEditor* open = editor();
    qobject_cast<MacAlert*>(this->alert())->button("Delete Recording")->click();
    EXPECT_FALSE(store->project(b.id));
    EXPECT_EQ(view.selection(), a.id);
    EXPECT_EQ(editor(), open);

    // The selected and last one: nothing selected, and the column invites a recording.
    choose(view, a.id, "Delete");
    qobject_cast<MacAlert*>(this->alert())->button("Delete Recording")->click();
    // With its project gone the selection must be empty, as it would otherwise name a recording
    // that no longer exists.
    EXPECT_FALSE(view.selection());
    EXPECT_TRUE(store->projects().isEmpty());
    EXPECT_EQ(view.detail()->emptyTitle(), "Record Your iPhone");
    EXPECT_EQ(view.sidebar()->list()->lines(), QStringList{"No recordings yet"});
}

} // namespace

namespace {

TEST_F(SidebarTest, TheSidebarToggleHidesAndShowsTheColumn) {
    MacRootView& view = makeRoot();
    ToolbarButton* toggle = view.sidebar()->sidebarToggle();
    EXPECT_EQ(toggle->toolTip(), "Hide Sidebar");
    toggle->click();
    // The shared flag and the tooltip change at once, but the column may take a while to go, which
    // is why its visibility is waited for.
    EXPECT_TRUE(MacActions::shared().sidebarHidden());
    EXPECT_EQ(toggle->toolTip(), "Show Sidebar");
    ASSERT_TRUE(waitUntil([&] { return !view.sidebar()->isVisible(); }, 3000));
    // The detail column carries the toggle while the sidebar is hidden.
    auto* showAgain = view.detail()->emptyView()->findChild<ToolbarButton*>();
    ASSERT_NE(showAgain, nullptr);
    EXPECT_TRUE(showAgain->isVisible());
    showAgain->click();
    EXPECT_FALSE(MacActions::shared().sidebarHidden());
    ASSERT_TRUE(waitUntil([&] { return view.sidebar()->isVisible(); }, 3000));
    // The two toggles stand in for each other, so the one in the detail column must go when the
    // sidebar is back.
    EXPECT_FALSE(showAgain->isVisible());
}

} // namespace

// With hundreds of recordings only the rows on screen and a screen around them read their pictures; the
// rows scrolled to read theirs, and what is kept stays bounded.
TEST_F(SidebarTest, OnlyRowsInViewReadTheirPictures) {
    // This is the store's data folder from the fixture with its Projects folder. Writing documents
    // and pictures there avoids importing 400 movies.
    const QString projects = home.filePath("data/Brisma/Projects");
    QImage picture(406, 720, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QList<QUuid> ids;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 400; ++i) {
        // Each take is one second older than the one before, which gives a definite order: Take 0
        // is on top and Take 399 at the bottom.
        CadrionProject p = named(QStringLiteral("Take %1").arg(i), now.addSecs(-i));
        const QString folder = projects + u'/' + uuidString(p.id);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile document(folder + "/project.json");
        ASSERT_TRUE(document.open(QIODevice::WriteOnly));
        document.write(p.toJson().value());
        // Closing writes out what is buffered, so that loading finds a complete document.
        document.close();
        ASSERT_TRUE(picture.save(folder + "/thumb.jpg"));
        ids << p.id; // newest first, as listed
    }
    // The store was made before these folders existed, so it has to load them before the window
    // lists them.
    store->loadAll();
    MacRootView& view = makeRoot();
    RecordingList* list = view.sidebar()->list();
    ThumbnailCache& cache = store->thumbnails();
    // Pictures arrive while the event loop runs, so the test waits for two rows near the top.
    ASSERT_TRUE(waitUntil([&] { return cache.contains(ids[0]) && cache.contains(ids[5]); }));
    // Lets further reads arrive before counting; otherwise the limit could hold merely because the
    // loading had not got far.
    spin(200);
    // The extra one covers a row cut off at the edge. With a height of 800 and rows of 60, for
    // example, this is 14, and the limit below is 3 * 14 + 2 = 44, far less than 400.
    const int rowsInView = view.sidebar()->height() / list->rowRect(ids[0]).height() + 1;
    EXPECT_LE(cache.size(), 3 * rowsInView + 2) << "a screen above and below at most";
    EXPECT_FALSE(cache.contains(ids[200]));

    // A QScrollArea puts its widget inside a viewport, so the area is the parent of the list's
    // parent.
    auto* scroll = qobject_cast<QScrollArea*>(list->parentWidget()->parentWidget());
    ASSERT_NE(scroll, nullptr);
    // Jumps to the end in one step, so the rows in the middle are passed without coming into view;
    // row 200 must still have no picture afterwards.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    ASSERT_TRUE(waitUntil([&] { return cache.contains(ids.last()); }));
    // Reading the last rows adds to what the first ones left, so the limit here is the cache's own
    // capacity and not the rows in view.
    EXPECT_LE(cache.size(), ThumbnailCache::kCapacity);
    EXPECT_FALSE(cache.contains(ids[200]));
}
