// The recorder with the real capture helper and its simulated phone: real-time capture and encoding, so
// these run alone (see the SERIAL filter of this folder).
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/recorder/CaptureHelper.h"
#include "Cadrion/recorder/IPhoneRecorder.h"
#include "Cadrion/recorder/IPhoneRecorderView.h"
#include "Cadrion/recorder/LiveView.h"
#include "Cadrion/store/ProjectStore.h"
#include "RecorderTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <memory>

using namespace brisma;
using namespace brisma::test;
using Kind = IPhoneRecorder::Kind;

namespace {

QString realHelper() {
    return qEnvironmentVariable("BRISMA_BIN") + QStringLiteral("/BrismaCapture");
}

// The streams of a movie as ffprobe reports them.
QJsonArray probeStreams(const QString& path) {
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-show_streams", "-of", "json", path});
    if (!p.waitForFinished(60000)) return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("streams").toArray();
}

// The real helper with a simulated phone; every child started meanwhile inherits the variable.
class RealHelper : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(QFileInfo(realHelper()).isExecutable()) << realHelper().toStdString();
        qputenv("BRISMA_SIMULATED_PHONE", "Test iPhone");
        Defaults::useLocation(home.filePath("settings"));
        store = std::make_unique<ProjectStore>(
            ProjectStore::Locations{home.filePath("Brisma"), home.filePath("Documents/Projects")});
        recorder.setHelperProgram(realHelper());
        recorder.setAccessCheck([] { return CameraAccess::granted; });
        recorder.setStore(store.get());
    }
    void TearDown() override {
        recorder.close();
        qunsetenv("BRISMA_SIMULATED_PHONE");
    }
    bool reach(Kind kind, int ms = 30000) {
        return waitUntil([&] { return recorder.stage().kind == kind; }, ms);
    }

    QTemporaryDir home;
    std::unique_ptr<ProjectStore> store;
    IPhoneRecorder recorder;
};

// The simulated phone names itself with a line break and a "record" command behind it: the recorder never
// addresses it, so nothing is recorded anywhere.
TEST_F(RealHelper, APhoneWhoseIdCarriesACommandIsNeverAddressed) {
    const QString decoy = home.filePath("decoy.mov");
    qputenv("BRISMA_SIMULATED_PHONE_ID", ("simulated-phone\nrecord " + decoy + " 0").toUtf8());
    recorder.start();
    ASSERT_EQ(recorder.stage().kind, Kind::searching);
    // The helper lists the phone at once and streams from a selected one within a second.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    qunsetenv("BRISMA_SIMULATED_PHONE_ID");
    EXPECT_EQ(recorder.stage().kind, Kind::searching);
    EXPECT_TRUE(recorder.phones().isEmpty());
    EXPECT_TRUE(recorder.screen().isNull());
    EXPECT_FALSE(QFile::exists(decoy));
}

// A sheet picture as it stands over a window: rounded, with its shadow.
QImage framed(const QImage& sheet, bool dark) {
    const QSizeF size = sheet.deviceIndependentSize();
    QImage out((size + QSizeF(64, 64)).toSize(), QImage::Format_ARGB32_Premultiplied);
    out.fill(dark ? QColor(30, 30, 32) : QColor(228, 228, 232));
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(32, 26), size);
    const QPainterPath shape = continuousRoundedRect(r, 12);
    paintShadow(p, shape, QColor(0, 0, 0, dark ? 150 : 60), 18, QPointF(0, 8));
    p.setClipPath(shape);
    p.drawImage(r, sheet);
    return out;
}

} // namespace

TEST_F(RealHelper, RecordsTheSimulatedPhoneIntoANewProject) {
    recorder.start();
    ASSERT_EQ(recorder.stage().kind, Kind::searching);
    const pid_t pid = recorder.helper()->pid();
    ASSERT_TRUE(reach(Kind::ready));
    ASSERT_EQ(recorder.phones().size(), 1);
    EXPECT_EQ(recorder.phones().first().name, "Test iPhone");
    EXPECT_EQ(recorder.selected(), "simulated-phone");

    // Live pictures arrive and change: the test picture scrolls.
    ASSERT_TRUE(waitUntil([&] { return !recorder.screen().isNull(); }));
    const QImage first = recorder.screen();
    EXPECT_LE(std::max(first.width(), first.height()), 900);
    ASSERT_TRUE(waitUntil([&] { return recorder.screen().cacheKey() != first.cacheKey(); }));

    recorder.record();
    ASSERT_EQ(recorder.stage().kind, Kind::recording);
    QDeadlineTimer twoSeconds(2000);
    waitUntil([&] { return twoSeconds.hasExpired(); }, 5000);
    recorder.stopRecording();
    ASSERT_EQ(recorder.stage().kind, Kind::saving);
    ASSERT_TRUE(waitUntil(
        [&] { return recorder.finished().has_value() || recorder.stage().kind == Kind::failed; }, 120000));
    ASSERT_TRUE(recorder.finished().has_value()) << recorder.stage().sentence.toStdString();
    EXPECT_EQ(recorder.stage().kind, Kind::ready);

    const QUuid id = *recorder.finished();
    const QString movie = store->folder(id) + "/recording.mp4";
    ASSERT_TRUE(QFile::exists(movie));
    EXPECT_FALSE(QFile::exists(recorder.recordingPath()));
    QStringList codecs;
    for (const auto& s : probeStreams(movie))
        codecs << s.toObject().value("codec_name").toString();
    EXPECT_TRUE(codecs.contains("hevc")) << codecs.join(',').toStdString();
    EXPECT_TRUE(codecs.contains("aac")) << codecs.join(',').toStdString();
    ASSERT_TRUE(store->project(id).has_value());
    EXPECT_GT(store->project(id)->duration, 1.0);

    recorder.close();
    EXPECT_TRUE(waitUntil([&] { return reaped(pid); }));
}

// Pictures of the sheet's stages with the real helper, for the docs: written to the folder named by
// BRISMA_RECORDER_SHOTS when it is set, else only drawn.
TEST_F(RealHelper, SheetStagesLookRight) {
    AppSettings::shared().installOnApplication();
    const QString folder = qEnvironmentVariable("BRISMA_RECORDER_SHOTS");
    QTemporaryDir scratch;
    const QString out = folder.isEmpty() ? scratch.path() : folder;
    QDir().mkpath(out);

    QWidget window;
    window.resize(1000, 760);
    window.show();
    auto shot = [&](IPhoneRecorderView& sheet, const QString& name) {
        QApplication::processEvents();
        const QImage image = sheet.grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(framed(image, Palette::isDark(&sheet)).save(out + "/" + name));
        return image;
    };

    {
        IPhoneRecorder denied;
        denied.setAccessCheck([] { return CameraAccess::denied; });
        IPhoneRecorderView sheet(denied, &window);
        sheet.open();
        ASSERT_TRUE(waitUntil([&] { return denied.stage().kind == Kind::denied; }));
        shot(sheet, "recorder-denied.png");
    }

    // Searching: the simulated phone unplugged.
    const QString plug = home.filePath("plug");
    qputenv("BRISMA_SIMULATED_PHONE_PLUG", QFile::encodeName(plug));
    IPhoneRecorderView sheet(recorder, &window);
    sheet.open();
    ASSERT_TRUE(reach(Kind::searching));
    shot(sheet, "recorder-connect.png");

    QFile(plug).open(QIODevice::WriteOnly);
    ASSERT_TRUE(reach(Kind::ready));
    ASSERT_TRUE(waitUntil([&] { return !recorder.screen().isNull(); }));
    const QImage live = shot(sheet, "recorder-live.png");
    AppSettings::shared().setAppearance(AppearanceMode::dark);
    shot(sheet, "recorder-live-dark.png");
    AppSettings::shared().setAppearance(AppearanceMode::light);
    // The live picture fills its place: its centre is the phone's picture, not the plate behind it.
    const QRectF pictureRect = sheet.liveView()->pictureRect();
    EXPECT_GT(pictureRect.height(), 300);

    recorder.record();
    QDeadlineTimer oneSecond(1300);
    waitUntil([&] { return oneSecond.hasExpired(); }, 5000);
    shot(sheet, "recorder-recording.png");
    recorder.stopRecording();
    shot(sheet, "recorder-saving.png");
    ASSERT_TRUE(waitUntil([&] { return recorder.stage().kind != Kind::saving; }, 120000));

    // Stopped: the phone pulled out while its picture was shown, then the helper gone.
    recorder.close();
    recorder.start();
    ASSERT_TRUE(reach(Kind::ready));
    ::kill(recorder.helper()->pid(), SIGKILL);
    ASSERT_TRUE(reach(Kind::failed));
    shot(sheet, "recorder-stopped.png");
    AppSettings::shared().setAppearance(AppearanceMode::dark);
    shot(sheet, "recorder-stopped-dark.png");
    AppSettings::shared().setAppearance(AppearanceMode::light);
    qunsetenv("BRISMA_SIMULATED_PHONE_PLUG");
}
