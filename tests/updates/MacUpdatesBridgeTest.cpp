/*
 * Tests the path from the updater's state object to a real plug-in library and back, with fixture
 * plug-ins copied into a temporary folder. A check tests the file's permissions, loads it,
 * configures it and asks for a download; the plug-in then sends events that set stage, progress
 * and error. The tests watch both ends: the state object's values and the list of calls the
 * scripted plug-in recorded. A plug-in must be installed before the check that is meant to load
 * it.
 */
#include "support/QtPrinting.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/updates/MacUpdatePolicyStore.h"
#include "Cadrion/updates/MacUpdates.h"
#include "Cadrion/updates/UpdaterPlugin.h"
#include "ScriptedFetch.h"
#include "ScriptedUpdater.h"

#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisma;

namespace {

// Mode 0755: the owner may write, group and others may only read and execute. The permission tests
// add one write bit to this.
constexpr QFileDevice::Permissions kInstalled = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::ExeOther;

// The macro must be defined as a quoted string, since it is joined to the literal after it. Each
// kind has its own folder with a library of the same name.
QString fixture(const char* kind) {
    return QStringLiteral(BRISMA_UPDATER_FIXTURES "/%1/PlugIns/libBrismaUpdater.so").arg(QLatin1String(kind));
}

// The PlugIns folder starts empty, so the plug-in counts as missing until install() is called.
// Tests hold the state object in a local variable, which is gone before the defaults and the fetch
// it uses.
class BridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<Defaults>(dir_.filePath(QStringLiteral("Brisma.json")));
        ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("PlugIns")));
    }
    QString pluginPath() const { return dir_.filePath(QStringLiteral("PlugIns/libBrismaUpdater.so")); }
    // Installs a fixture as this test's plug-in, as an installer would: writable by its owner only.
    void install(const char* kind) {
        // QFile::copy() doesn't overwrite, so an earlier plug-in has to go first.
        QFile::remove(pluginPath());
        ASSERT_TRUE(QFile::copy(fixture(kind), pluginPath())) << fixture(kind).toStdString();
        // The copy takes over the fixture's permissions, which depend on how it was built, so they
        // are set outright.
        ASSERT_TRUE(QFile::setPermissions(pluginPath(), kInstalled));
    }
    // Passing no policy leaves one cached by an earlier call in place; a test that calls this
    // repeatedly has to clear the key itself.
    std::unique_ptr<MacUpdates> make(const QString& installedVersion = QStringLiteral("1.0"),
                                     const std::optional<MacUpdatePolicy>& cached = std::nullopt) {
        if (cached) defaults_->set(MacUpdatePolicyStore::kCacheKey, cached->encode());
        auto* store =
            new MacUpdatePolicyStore(*defaults_, installedVersion, QStringLiteral("1"), fetch_.function());
        return std::make_unique<MacUpdates>(pluginPath(), store);
    }
    // The plug-in instance the application loaded.
    ScriptedUpdater* scripted() {
        // Loaders for the same path share one root instance, so this second loader reaches the
        // object the bridge talks to. The library stays loaded when the loader is destroyed.
        // Called before any check, this would load the plug-in itself. The result is null if the
        // file can't be loaded or is another kind of plug-in.
        QPluginLoader loader(pluginPath());
        return qobject_cast<ScriptedUpdater*>(loader.instance());
    }

    QTemporaryDir dir_;
    std::unique_ptr<Defaults> defaults_;
    ScriptedFetch fetch_;
};

} // namespace

// Every case is checked twice on the same object: the second attempt must give the full reason
// again and not just repeat a bare failed stage. The error is a fixed prefix followed by the
// reason.
TEST_F(BridgeTest, APluginThatCannotStartFailsWithItsReasonEachTime) {
    const struct {
        const char* what;
        const char* fixture; // nullptr: no plug-in; "": a file that is not a library
        QString reason;      // empty: any sentence after the prefix
    } cases[] = {
        {"missing", nullptr, UpdaterPlugin::kMissing},
        {"another kind of plug-in", "other", UpdaterPlugin::kNotAnUpdater},
        {"refusing its configuration", "refusing", QStringLiteral("The update feed can\u2019t be reached.")},
        {"not a library", "", QString()},
    };
    for (const auto& c : cases) {
        // A folder of its own: a library once loaded from a path stays the one at that path.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("libBrismaUpdater.so"));
        if (c.fixture && *c.fixture) {
            ASSERT_TRUE(QFile::copy(fixture(c.fixture), path));
        }
        if (c.fixture && !*c.fixture) {
            // Closed, and so written out, at the end of this block, before the check reads the
            // file.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Begins like a library so that more than the first four bytes must be looked at. The
            // literal is split because E is a hex digit and would otherwise join the escape.
            file.write("\x7f" "ELF but not really");
        }
        if (c.fixture) {
            // Proper permissions, so these cases fail for their own reason and not because others
            // could write to the file.
            ASSERT_TRUE(QFile::setPermissions(path, kInstalled));
        }
        MacUpdates updates(path, new MacUpdatePolicyStore(*defaults_, "1.0", "1", fetch_.function()));
        for (int attempt = 0; attempt < 2; ++attempt) {
            updates.checkForUpdates();
            EXPECT_EQ(updates.stage(), "failed") << c.what;
            ASSERT_TRUE(updates.error()) << c.what;
            EXPECT_TRUE(updates.error()->startsWith(MacUpdates::kCouldNotStart)) << c.what;
            // For a file that isn't a library the wording comes from the system, so the test asks
            // only for some text after the prefix.
            EXPECT_GT(updates.error()->size(), MacUpdates::kCouldNotStart.size() + 1) << c.what;
            if (!c.reason.isEmpty()) {
                EXPECT_EQ(*updates.error(), MacUpdates::kCouldNotStart + c.reason) << c.what;
            }
            // A failed start leaves no bridge behind, so the next check begins from the file
            // again.
            EXPECT_EQ(updates.bridge(), nullptr) << c.what;
        }
    }
}

// A failure isn't remembered: the same object loads the plug-in once it is there and clears the
// old error. The request "download 0 -" is the one made when no minimum is demanded.
TEST_F(BridgeTest, AfterAMissingPluginTheNextCheckLoadsTheInstalledOne) {
    auto updates = make();
    updates->checkForUpdates();
    EXPECT_EQ(updates->error(), MacUpdates::kCouldNotStart + UpdaterPlugin::kMissing);
    install("scripted");
    updates->checkForUpdates();
    EXPECT_EQ(updates->stage(), "checking");
    EXPECT_FALSE(updates->error());
    ASSERT_NE(updates->bridge(), nullptr);
    ASSERT_TRUE(scripted());
    EXPECT_EQ(scripted()->calls(), (QStringList{"configure", "download 0 -"}));
}

TEST_F(BridgeTest, APluginOthersCanChangeIsNotLoaded) {
    install("scripted");
    // The folder's real permissions are the base, so its case differs by one write bit.
    const QFileDevice::Permissions folder = QFile::permissions(dir_.filePath(QStringLiteral("PlugIns")));
    const struct {
        const char* what;
        QString path;
        QFileDevice::Permissions permissions;
    } cases[] = {
        {"group-writable file", pluginPath(), kInstalled | QFileDevice::WriteGroup},
        {"world-writable file", pluginPath(), kInstalled | QFileDevice::WriteOther},
        {"world-writable folder", dir_.filePath(QStringLiteral("PlugIns")), folder | QFileDevice::WriteOther},
    };
    auto updates = make();
    for (const auto& c : cases) {
        const QFileDevice::Permissions before = QFile::permissions(c.path);
        ASSERT_TRUE(QFile::setPermissions(c.path, c.permissions));
        updates->checkForUpdates();
        EXPECT_EQ(updates->error(), MacUpdates::kCouldNotStart + UpdaterPlugin::kUnsafe) << c.what;
        // Put back before the next case, so that each refusal comes from its own bit alone.
        ASSERT_TRUE(QFile::setPermissions(c.path, before));
    }
    // Through a link, the file it leads to counts.
    const QString linked = dir_.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QDir().mkpath(linked + QStringLiteral("/PlugIns")));
    ASSERT_TRUE(QFile::link(pluginPath(), linked + QStringLiteral("/PlugIns/libBrismaUpdater.so")));
    // Only the target is made writable for others; the link's folder is left as created, so the
    // refusal must come from following the link.
    ASSERT_TRUE(QFile::setPermissions(pluginPath(), kInstalled | QFileDevice::WriteOther));
    EXPECT_EQ(UpdaterPlugin::unsafeReason(linked + QStringLiteral("/PlugIns/libBrismaUpdater.so")),
              UpdaterPlugin::kUnsafe);
    ASSERT_TRUE(QFile::setPermissions(pluginPath(), kInstalled));
    EXPECT_EQ(UpdaterPlugin::unsafeReason(pluginPath()), std::nullopt);
    // The same object that refused three times now loads the plug-in, with nothing but the
    // permissions changed.
    updates->checkForUpdates();
    EXPECT_EQ(updates->stage(), "checking");
}

// The policy's minimum is passed on only when it applies to the installation: 3.0 meets 2.0 and
// asks for "0 -", while 1.9 falls short and asks for "2.0 7".
TEST_F(BridgeTest, ThePluginIsAskedForTheMinimumThePolicyDemands) {
    install("scripted");
    MacUpdatePolicy policy;
    policy.enabled = true;
    policy.minimumVersion = QStringLiteral("2.0");
    policy.minimumBuild = QStringLiteral("7");
    const struct {
        const char* installed;
        std::optional<MacUpdatePolicy> cached;
        QString request;
    } cases[] = {
        {"1.0", std::nullopt, "download 0 -"},
        {"3.0", policy, "download 0 -"},
        {"1.9", policy, "download 2.0 7"},
    };
    for (const auto& c : cases) {
        // The defaults outlive each round, so without this a cached policy would carry over into a
        // case that expects none.
        defaults_->remove(MacUpdatePolicyStore::kCacheKey);
        auto updates = make(QString::fromLatin1(c.installed), c.cached);
        updates->checkForUpdates();
        ASSERT_TRUE(scripted());
        // Just the last call is compared, since configuring comes before it in the same list.
        EXPECT_EQ(scripted()->calls().last(), c.request) << c.installed;
    }
}

// Each event replaces progress and error as a whole, so a missing or mistyped value clears the old
// one, while the stage stays unless the event brings a new text. Progress has to be a number: the
// integer 1 and a float count, but "0.5" and true don't, although QVariant could convert them. An
// unknown stage is taken as it is.
TEST_F(BridgeTest, EventsSetStageProgressAndError) {
    install("scripted");
    auto updates = make();
    updates->checkForUpdates();
    ScriptedUpdater* plugin = scripted();
    ASSERT_TRUE(plugin);
    // The steps run in order on one object. A stage of 7 is ignored, so "extracting" remains from
    // the step before, while that step's 0.5 is cleared and the error text is set.
    const struct {
        QVariantMap event;
        QString stage;
        std::optional<double> progress;
        std::optional<QString> error;
    } steps[] = {
        {{{"stage", "downloading"}, {"progress", 0.25}}, "downloading", 0.25, std::nullopt},
        {{{"stage", "downloading"}, {"progress", 1}}, "downloading", 1.0, std::nullopt},
        {{{"stage", "extracting"}}, "extracting", std::nullopt, std::nullopt},
        {{{"stage", "extracting"}, {"progress", QVariant::fromValue(0.5f)}}, "extracting", 0.5, std::nullopt},
        {{{"stage", 7}, {"error", "Stage was a number."}}, "extracting", std::nullopt, "Stage was a number."},
        {{{"stage", "extracting"}, {"progress", "0.5"}}, "extracting", std::nullopt, std::nullopt},
        {{{"stage", "extracting"}, {"progress", true}}, "extracting", std::nullopt, std::nullopt},
        {{{"stage", "failed"}, {"error", "The download stopped."}}, "failed", std::nullopt, "The download stopped."},
        {{{"stage", "failed"}, {"error", 404}}, "failed", std::nullopt, std::nullopt},
        {{{"stage", "postponed"}}, "postponed", std::nullopt, std::nullopt},
        {{}, "postponed", std::nullopt, std::nullopt},
    };
    for (const auto& step : steps) {
        plugin->send(step.event);
        EXPECT_EQ(updates->stage(), step.stage);
        EXPECT_EQ(updates->progress(), step.progress) << step.stage.toStdString();
        EXPECT_EQ(updates->error(), step.error) << step.stage.toStdString();
    }
    // The last stage is "postponed", a name the updater doesn't count as busy.
    EXPECT_FALSE(updates->isBusyStage());

    // Events after the state object is gone are dropped.
    updates.reset();
    // The plug-in instance isn't owned by the state object, so it can still send; the event must
    // not reach the destroyed object.
    plugin->send({{"stage", "ready"}});
}

// The plug-in's call list is the evidence here: a request refused in the current stage leaves no
// entry, even where the stage alone would look right.
TEST_F(BridgeTest, ChecksAndReopeningFollowTheStage) {
    install("scripted");
    auto updates = make();
    updates->checkForUpdates();
    ScriptedUpdater* plugin = scripted();
    ASSERT_TRUE(plugin);

    plugin->send({{"stage", "ready"}});
    updates->checkForUpdates(); // only reopening goes on from here
    EXPECT_EQ(updates->stage(), "ready");
    updates->reopen();
    EXPECT_EQ(updates->stage(), "installing");
    // Already installing, so this second request isn't passed on and the list below holds one
    // "reopen".
    updates->reopen();
    EXPECT_EQ(plugin->calls(), (QStringList{"configure", "download 0 -", "reopen"}));

    plugin->send({{"stage", "failed"}, {"error", "The install was interrupted."}});
    // After a failure there is nothing ready to reopen, so the count stays at one.
    updates->reopen();
    EXPECT_EQ(plugin->calls().count("reopen"), 1);
    updates->checkForUpdates(); // a failure lets a new check start, with the error cleared first
    EXPECT_EQ(updates->stage(), "checking");
    EXPECT_FALSE(updates->error());
    // The new check adds a download but no second "configure": the bridge from the first check is
    // still in use.
    EXPECT_EQ(plugin->calls(), (QStringList{"configure", "download 0 -", "reopen", "download 0 -"}));
}
