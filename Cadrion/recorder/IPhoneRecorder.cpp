#include "Cadrion/recorder/IPhoneRecorder.h"

#include "Cadrion/kit/Observable.h"
#include "Cadrion/recorder/CaptureHelper.h"
#include "Cadrion/store/ProjectStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <QTimer>

namespace brisma {

namespace {

// Far longer than any id a device gives itself, far shorter than a line the helper reads.
constexpr qsizetype kMaximumIdLength = 1024;

bool isControl(QChar c) {
    return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

} // namespace

// A run of text without a blank longer than a line (a path, a flood) gets invisible break opportunities,
// so a label wraps it instead of cutting it off at both sides.
static QString breakable(const QString& text) {
    constexpr int kLongestRun = 48;
    QString out;
    out.reserve(text.size() + text.size() / kLongestRun);
    int run = 0;
    for (const QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestRun && !c.isLowSurrogate() && !c.isMark()) {
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}

bool isSendableId(const QString& id) {
    return !id.isEmpty() && id.size() <= kMaximumIdLength && std::none_of(id.begin(), id.end(), isControl);
}

QString shownText(const QByteArray& utf8, int limit) {
    // Room for characters of several code points (flags, joined emoji); what lies beyond cannot be shown
    // anyway.
    const qsizetype readable = qsizetype(limit) * 32;
    QString text = QString::fromUtf8(utf8.left(readable));
    for (QChar& c : text)
        if (isControl(c)) c = u' ';
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (seen < limit && graphemes.toNextBoundary() != -1)
        ++seen;
    const qsizetype end = graphemes.position();
    if (seen == limit && end > 0 && end < text.size()) return text.left(end) + u'…';
    return utf8.size() > readable ? text + u'…' : text;
}

QList<IPhoneRecorder::Phone> decodePhones(const QByteArray& json) {
    if (json.size() > IPhoneRecorder::kMaximumListBytes) return {};
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isArray()) return {};
    QList<IPhoneRecorder::Phone> phones;
    for (const QJsonValue& value : doc.array()) {
        const QJsonObject object = value.toObject();
        const QJsonValue id = object.value(QLatin1String("id"));
        const QJsonValue name = object.value(QLatin1String("name"));
        if (!id.isString() || !name.isString()) return {}; // one bad entry spoils the list
        if (!isSendableId(id.toString())) continue;      // a phone we could not address
        phones.append({id.toString(), shownText(name.toString().toUtf8(), IPhoneRecorder::kMaximumPhoneName)});
    }
    return phones;
}

IPhoneRecorder& IPhoneRecorder::shared() {
    static IPhoneRecorder* instance = new IPhoneRecorder;
    return *instance;
}

IPhoneRecorder::IPhoneRecorder(QObject* parent)
    : QObject(parent), accessCheck_([] { return cameraAccess(); }), savingTimer_(new QTimer(this)) {
    savingTimer_->setSingleShot(true);
    savingTimer_->setInterval(kSavingTimeoutMs);
    // "stop" that is never answered (a helper that hangs while finishing) must not trap the sheet.
    connect(savingTimer_, &QTimer::timeout, this, [this] {
        if (stage_.kind != Kind::saving) return;
        setStartedAt(std::nullopt);
        setStage(Stage::failed(kCouldNotSave));
    });
}

IPhoneRecorder::~IPhoneRecorder() {
    helper_.reset(); // joins the reader before anything it posts to could go
}

void IPhoneRecorder::setSavingTimeout(int ms) {
    savingTimer_->setInterval(ms);
}

// ---- observed state ------------------------------------------------------------------------------------

void IPhoneRecorder::setPresented(bool presented) {
    if (setIfChanged(presented_, presented)) emit isPresentedChanged(presented);
}

void IPhoneRecorder::setPhones(const QList<Phone>& phones) {
    if (setIfChanged(phones_, phones)) emit phonesChanged();
}

void IPhoneRecorder::setSelected(const std::optional<QString>& id) {
    if (!setIfChanged(selected_, id)) return;
    emit selectedChanged();
    if (id && helper_ && isSendableId(*id)) helper_->send(QStringLiteral("select ") + *id);
}

void IPhoneRecorder::setStage(const Stage& stage) {
    if (setIfChanged(stage_, stage)) emit stageChanged();
}

void IPhoneRecorder::setScreen(const QImage& screen) {
    // Every decoded frame is a new picture; only "none" twice is no change.
    if (screen.isNull() && screen_.isNull()) return;
    screen_ = screen;
    emit screenChanged();
}

void IPhoneRecorder::setStartedAt(const std::optional<QDateTime>& at) {
    if (setIfChanged(startedAt_, at)) emit startedAtChanged();
}

void IPhoneRecorder::setIncludeSound(bool on) {
    if (setIfChanged(includeSound_, on)) emit includeSoundChanged(on);
}

void IPhoneRecorder::setFinished(const std::optional<QUuid>& id) {
    if (setIfChanged(finished_, id)) emit finishedChanged();
}

// ---- operations ------------------------------------------------------------------------------------------

void IPhoneRecorder::start() {
    setStage({Kind::starting});
    closing_ = false;
    if (accessCheck_ && accessCheck_() == CameraAccess::denied) {
        setStage({Kind::denied});
        return;
    }

    const quint64 link = link_ + 1;
    // Runs on the link's reader thread. The link is ours and joins that thread before it goes, so `this`
    // outlives every call; messages reach the GUI thread in arrival order.
    auto onMessage = [this, link](char kind, const QByteArray& payload) {
        QImage picture;
        if (kind == 'F') picture = QImage::fromData(payload, "JPEG"); // decoded here, off the GUI thread
        QMetaObject::invokeMethod(
            this,
            [this, link, kind, payload, picture] {
                if (link == link_ && helper_) handle(kind, payload, picture);
            },
            Qt::QueuedConnection);
    };
    auto next = std::make_unique<CaptureHelper>(
        onMessage, helperProgram_.isEmpty() ? CaptureHelper::defaultProgram() : helperProgram_);
    if (!next->start()) {
        setStage(Stage::failed(kCouldNotStart));
        return;
    }
    if (helper_) helper_->stop();
    link_ = link;
    helper_ = std::move(next);
    setStage({Kind::searching});
}

void IPhoneRecorder::record() {
    if (stage_.kind != Kind::ready || screen_.isNull()) return;
    recordingPath_ = QDir::tempPath() + QStringLiteral("/iPhone ") +
                     QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".mov");
    if (helper_)
        helper_->send(QStringLiteral("record ") + recordingPath_ +
                      (includeSound_ ? QStringLiteral(" 1") : QStringLiteral(" 0")));
    setStage({Kind::recording});
    setStartedAt(QDateTime::currentDateTimeUtc());
}

void IPhoneRecorder::stopRecording() {
    if (stage_.kind != Kind::recording) return;
    setStage({Kind::saving});
    if (helper_) helper_->send(QStringLiteral("stop"));
    savingTimer_->start();
}

void IPhoneRecorder::close() {
    closing_ = true;
    dropHelper();
    setScreen(QImage());
    setPhones({});
    setSelected(std::nullopt);
    if (stage_.kind != Kind::saving) setStage({Kind::starting});
}

void IPhoneRecorder::dropHelper() {
    if (!helper_) return;
    helper_->stop();
    helper_.reset();
}

void IPhoneRecorder::handle(char kind, const QByteArray& payload, const QImage& picture) {
    switch (kind) {
    case 'D': {
        const QList<Phone> list = decodePhones(payload);
        setPhones(list);
        if (stage_.kind == Kind::recording || stage_.kind == Kind::saving) return;
        if (selected_ &&
            std::any_of(list.begin(), list.end(), [&](const Phone& p) { return p.id == *selected_; }))
            return;
        setScreen(QImage());
        setSelected(list.isEmpty() ? std::nullopt : std::optional<QString>(list.first().id));
        setStage({list.isEmpty() ? Kind::searching : Kind::ready});
        return;
    }
    case 'F':
        if (stage_.kind == Kind::ready || stage_.kind == Kind::recording || stage_.kind == Kind::saving)
            setScreen(picture.isNull() ? QImage::fromData(payload, "JPEG") : picture);
        return;
    case 'R': {
        // Only the movie we asked for, and only while we wait for it: any other path is not ours to
        // move or delete.
        const QString path = QString::fromUtf8(payload);
        if (stage_.kind != Kind::saving || recordingPath_.isEmpty() || path != recordingPath_) return;
        savingTimer_->stop();
        save(path);
        return;
    }
    case 'E':
        savingTimer_->stop();
        setStartedAt(std::nullopt);
        setStage(Stage::failed(breakable(shownText(payload, kMaximumSentence))));
        return;
    default:
        if (closing_) return;
        helper_.reset(); // its output ended: no "quit", but it is still reaped
        savingTimer_->stop();
        setStartedAt(std::nullopt);
        setStage(Stage::failed(kStopped));
        return;
    }
}

void IPhoneRecorder::save(const QString& moviePath) {
    setStartedAt(std::nullopt);
    // The movie is the user's only copy of the recording: a save that fails leaves it where it is and
    // says where that is.
    auto fail = [this, moviePath](const QString& reason) {
        QString sentence = reason;
        if (QFileInfo::exists(moviePath)) sentence += u' ' + kKeptAt.arg(QDir::toNativeSeparators(moviePath));
        setStage(Stage::failed(sentence));
    };
    if (!store_) {
        fail(kCouldNotSave);
        return;
    }
    store_->importRecording(MovieSource::handedOver(moviePath), std::nullopt, true)
        .then(this,
              [this, fail](const ImportResult& imported) {
                  if (!imported) {
                      fail(imported.failure.isEmpty() ? kCouldNotSave : imported.failure);
                      return;
                  }
                  setStage({Kind::ready});
                  setFinished(imported.project->id);
                  setPresented(false);
              })
        .onCanceled(this, [fail] { fail(kCouldNotSave); });
}

} // namespace brisma
