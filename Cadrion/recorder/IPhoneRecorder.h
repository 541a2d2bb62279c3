#pragma once

#include "Cadrion/recorder/CameraAccess.h"
#include "Cadrion/store/ProjectStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace brisma {

class CaptureHelper;

// The state and controller of one run of the recording sheet: camera access, the capture helper, the
// phones it lists and the chosen one, the live picture, the recording and its import into the store.
// GUI thread only; every observed setter is silent when the value does not change.
class IPhoneRecorder : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isPresented READ isPresented WRITE setPresented NOTIFY isPresentedChanged)
    Q_PROPERTY(bool includeSound READ includeSound WRITE setIncludeSound NOTIFY includeSoundChanged)

public:
    struct Stage {
        enum class Kind { failed, starting, denied, searching, ready, recording, saving };
        Stage(Kind kind = Kind::starting, QString sentence = {})
            : kind(kind), sentence(std::move(sentence)) {}
        Kind kind;
        QString sentence; // failed only: shown as it is

        static Stage failed(const QString& sentence) { return {Kind::failed, sentence}; }
        bool operator==(const Stage& other) const = default;
    };
    using Kind = Stage::Kind;

    struct Phone {
        QString id;   // the helper's id, sent back in "select"
        QString name; // shown in the phone picker
        bool operator==(const Phone& other) const = default;
    };

    static inline const QString kCouldNotStart =
        QStringLiteral("Brisma's recorder couldn't start. Quit Brisma and open it again.");
    static inline const QString kStopped = QStringLiteral("Brisma's recorder stopped. Try again.");
    static inline const QString kCouldNotSave =
        QStringLiteral("The recording couldn't be saved. Check the cable and try again.");
    // After a failed save, where the movie stays.
    static inline const QString kKeptAt = QStringLiteral("The recording stays at “%1”.");
    // What of the helper's texts is shown: a sentence, a phone's name (in characters); a longer list of
    // phones than kMaximumListBytes is no list.
    static constexpr int kMaximumSentence = 400;
    static constexpr int kMaximumPhoneName = 80;
    static constexpr qsizetype kMaximumListBytes = 1 << 20;
    // How long "stop" may go unanswered before the save counts as failed.
    static constexpr int kSavingTimeoutMs = 60000;

    static IPhoneRecorder& shared();
    explicit IPhoneRecorder(QObject* parent = nullptr);
    ~IPhoneRecorder() override;

    // ---- observed state ------------------------------------------------------------------------------
    bool isPresented() const { return presented_; }
    void setPresented(bool presented);
    const QList<Phone>& phones() const { return phones_; }
    const std::optional<QString>& selected() const { return selected_; }
    // Choosing another phone while a helper runs selects it there.
    void setSelected(const std::optional<QString>& id);
    const Stage& stage() const { return stage_; }
    // The latest live picture; null while there is none.
    const QImage& screen() const { return screen_; }
    const std::optional<QDateTime>& startedAt() const { return startedAt_; }
    bool includeSound() const { return includeSound_; }
    void setIncludeSound(bool on);
    const std::optional<QUuid>& finished() const { return finished_; }
    void setFinished(const std::optional<QUuid>& id);

    // Held weakly: the store outlives no one here.
    ProjectStore* store() const { return store_; }
    void setStore(ProjectStore* store) { store_ = store; }

    // ---- operations -------------------------------------------------------------------------------------
    // Begins a run: camera access, a new helper, the search for phones.
    void start();
    // Starts recording when a phone is ready and its picture has arrived; otherwise nothing.
    void record();
    // Asks the helper to finish the running recording; otherwise nothing.
    void stopRecording();
    // Ends the run when the sheet goes away; a save under way still completes.
    void close();
    // One message of the current helper; `picture` is the decoded live frame of an "F".
    void handle(char kind, const QByteArray& payload, const QImage& picture = QImage());
    // Imports the finished movie as a new project; when that fails, the movie stays where it is and the
    // store's sentence (which file and why) is shown.
    void save(const QString& moviePath);

    // ---- for tests and the sheet ------------------------------------------------------------------------
    // The helper program to start (BrismaCapture beside our executable by default).
    void setHelperProgram(const QString& program) { helperProgram_ = program; }
    void setAccessCheck(std::function<CameraAccess()> check) { accessCheck_ = std::move(check); }
    void setSavingTimeout(int ms);
    CaptureHelper* helper() const { return helper_.get(); }
    // The movie the running or last recording writes.
    const QString& recordingPath() const { return recordingPath_; }

signals:
    void isPresentedChanged(bool presented);
    void phonesChanged();
    void selectedChanged();
    void stageChanged();
    void screenChanged();
    void startedAtChanged();
    void includeSoundChanged(bool on);
    void finishedChanged();

private:
    void setPhones(const QList<Phone>& phones);
    void setStage(const Stage& stage);
    void setScreen(const QImage& screen);
    void setStartedAt(const std::optional<QDateTime>& at);
    void dropHelper();

    bool presented_ = false;
    QList<Phone> phones_;
    std::optional<QString> selected_;
    Stage stage_;
    QImage screen_;
    std::optional<QDateTime> startedAt_;
    bool includeSound_ = true;
    std::optional<QUuid> finished_;
    QPointer<ProjectStore> store_;
    std::unique_ptr<CaptureHelper> helper_;
    bool closing_ = false;

    quint64 link_ = 0; // counts links, so messages of a dropped one are recognised
    QString helperProgram_;
    std::function<CameraAccess()> accessCheck_;
    QString recordingPath_;
    QTimer* savingTimer_;
};

// Reads the helper's list of phones; anything but a JSON array of {"id", "name"} strings is no phone, and
// so is a list far longer than any real one. A phone whose id could not be sent back on one command line
// (isSendableId) is left out; names are made fit to show (shownText).
QList<IPhoneRecorder::Phone> decodePhones(const QByteArray& json);
// An id goes back to the helper as the rest of a "select" line: a line break in it would end that line and
// start another command, so ids with control characters (or too long for a line) are never sent.
bool isSendableId(const QString& id);
// Text of the helper shown to the user: read from at most 32 times `limit` bytes, control characters
// turned into blanks, at most `limit` characters as the user sees them, "…" when cut.
QString shownText(const QByteArray& utf8, int limit);

} // namespace brisma
