#pragma once

#include "core/Cancellation.h"
#include "meeting/base/KeptMeetingLanguage.h"
#include "meeting/live/MeetingLanguageLine.h"
#include "meeting/base/RecognisedLanguage.h"
#include "meeting/transcript/TranscriptCoverage.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

namespace vesk {

// The meeting in progress, or the one on screen: its id and files, when it was recorded, how long it has been
// active, the generation its transcript work runs under, where its transcript reaches into the saved files while
// no live recogniser runs, its title and date, the interim text, the status line and the system-audio notice. The
// session owns one for its life, on the GUI thread; a start, an opened or restored meeting and a reset fill it anew. The live capture and
// finishing read and move it directly.
class MeetingRun : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString interimText READ interimText NOTIFY interimTextChanged)
    Q_PROPERTY(std::optional<QString> systemAudioNotice READ systemAudioNotice NOTIFY systemAudioNoticeChanged)
    Q_PROPERTY(std::optional<QString> processingStatusMessage READ processingStatusMessage
                   NOTIFY processingStatusMessageChanged)
    Q_PROPERTY(std::optional<QString> languageNotice READ languageNotice NOTIFY languageNoticeChanged)

public:
    explicit MeetingRun(QObject* parent = nullptr);

    // ---- Identity and files ----
    const std::optional<QString>& id() const { return m_id; }
    // None while the meeting has no files (none yet, or a saved meeting whose audio is gone).
    const std::optional<TranscriptPersistence>& files() const { return m_files; }
    // A new meeting, or one taken from the history or a checkpoint: its id and files, known by no calendar meeting
    // until told.
    void adopt(std::optional<QString> id, std::optional<TranscriptPersistence> files);
    void adoptID(const QString& id) { m_id = id; }
    void forgetFiles() { m_files.reset(); }
    // Deletes the meeting's files from the disk and forgets them.
    void deleteFiles();
    // No meeting: no id and no files (the files stay on the disk).
    void forget();
    // The event key of the calendar meeting this one records, as its preparation sheet is keyed; none when no
    // calendar meeting is known for it.
    const std::optional<QString>& eventKey() const { return m_eventKey; }
    void setEventKey(const std::optional<QString>& key) { m_eventKey = key; }

    // ---- Recorded-at and the active-duration clock ----
    const std::optional<QDateTime>& recordedAt() const { return m_recordedAt; }
    void setRecordedAt(const std::optional<QDateTime>& date) { m_recordedAt = date; }
    // What the closed capture stretches add up to, in seconds.
    double accumulatedSeconds() const { return m_accumulatedSeconds; }
    bool hasOpenStretch() const { return m_stretchStartedAt.has_value(); }
    // Active seconds so far; the open stretch counts only while `recording`.
    double activeSeconds(bool recording, const QDateTime& now = QDateTime::currentDateTime()) const;
    // A capture stretch opens: the meeting is no longer finished.
    void openStretch(const QDateTime& now = QDateTime::currentDateTime())
    {
        m_stretchStartedAt = now;
        m_finished = false;
    }
    // Adds the open stretch to the accumulated seconds and closes it.
    void closeStretch(const QDateTime& now = QDateTime::currentDateTime());
    // Starts the clock again from `accumulatedSeconds` with no stretch open.
    void resetClock(double accumulatedSeconds = 0);

    // ---- Currency of transcript work ----
    // Every result and pass of a meeting, live or finishing, carries the generation it began under; a start,
    // resume, cancel or re-transcription moves it on.
    qint64 generation() const { return m_generation; }
    // Makes every result of the work under way stale; returns the new generation.
    qint64 advanceGeneration() { return ++m_generation; }
    // Work captured earlier is still this meeting's: not cancelled, same generation, same meeting.
    bool isCurrent(qint64 generation, const std::optional<QString>& meetingID,
                   const std::optional<CancellationToken>& token = std::nullopt) const;

    // ---- Where the transcript reaches into the saved files while no live recogniser runs ----
    const SavedAudioPositions& restingPositions() const { return m_restingPositions; }
    void setRestingPositions(const SavedAudioPositions& positions) { m_restingPositions = positions; }

    // ---- The language its speech was recognised in ----
    // Counted from the live results and kept with its checkpoint and history entry: a new meeting starts with
    // none, one taken from disk with what its files kept, a pass over all of its audio whose text is chosen gives
    // it the language that pass reported (others keep it), a forgotten one drops it.
    RecognisedLanguage& recognisedLanguage() { return m_recognisedLanguage; }
    const RecognisedLanguage& recognisedLanguage() const { return m_recognisedLanguage; }

    // ---- The language it is recognised in ----
    // Settings' language as the meeting's first capture started, handed to every recognition of it; a resume
    // keeps it, and one taken from disk has what its files kept (in older files, the language its recogniser
    // reported where Settings offer it, else English).
    const MeetingLanguage& language() const { return m_language; }
    void setLanguage(const MeetingLanguage& language);
    // Some of the text that stands was recognised on the small English model because the multilingual model was
    // missing or would not load: that text is English, and the review is asked in English.
    bool recognisedAsEnglish() const { return m_recognisedAsEnglish; }
    // Some of the text that stands came from the multilingual model: for a meeting in another language, text in
    // its own language that no pass on the small model may replace.
    bool hasMeetingModelText() const { return m_meetingModelText; }
    // Text recognised on `model` now stands in the meeting beside what stood before: its live capture started on
    // it, or a pass or catch-up on it added text that was chosen. Text that was not chosen changes nothing.
    void noteModel(MeetingModel model);
    // Its whole text is now from recognitions on `model` (a pass over all of its audio whose text was chosen): it
    // is recognised as English exactly when that model cannot write its language, and its text is the
    // multilingual model's exactly when that is the model.
    void noteModelOfWholeText(MeetingModel model);
    KeptMeetingLanguage keptLanguage() const
    {
        return KeptMeetingLanguage::of(m_language, m_recognisedAsEnglish, m_meetingModelText);
    }
    // `recognisedLanguage`: the language the recogniser reported, as the files kept it (older files have no other).
    void restoreLanguage(const KeptMeetingLanguage& kept,
                         const std::optional<QString>& recognisedLanguage = std::nullopt);
    // The meeting window's line while the meeting is recognised as English against its language, or its audio
    // awaits its language; `languageLine` is what it is made of, which the window's other banners defer to.
    std::optional<QString> languageNotice() const;
    MeetingLanguageLine languageLine() const;

    // ---- Whether its saved audio waits for a recognition in its own language (AudioAwaitingLanguage) ----
    // Apart from whether its text stands as English: the audio waits once any recognition of it ran on the small
    // model, whatever text was chosen; its files stay when it is left or synced.
    bool audioAwaitsLanguage() const { return m_audioAwaitsLanguage; }
    // One of its recognitions runs on `model`: on the small English model against its language, its audio waits.
    void noteRecognitionOn(MeetingModel model);
    // One of its recognitions found no model to load: in a language other than English, its audio waits.
    void noteRecognitionWithoutModel();
    // A pass on `model` over all of its saved audio, whose text was chosen: on its own model, the audio waits no more.
    void noteSavedAudioRecognisedOn(MeetingModel model);
    // The last pass over its saved audio lost windows (`lost`) or none: while its audio awaits its language, the
    // line then says a stretch of it could not be recognised and that a Retry tries again.
    void notePassLostWindows(bool lost);
    // As its files or history entry kept it.
    void restoreAudioAwaitsLanguage(bool awaits);
    // Its finishing has ended (its transcript chosen, or it was opened from the history or left) and no capture
    // stretch has opened since: for a meeting whose audio awaits its language, its checkpoint then says so.
    bool isFinished() const { return m_finished; }
    void setFinished(bool finished) { m_finished = finished; }
    // It was opened from the history, where it is listed: while it is finished its checkpoint says so too, and a
    // start that finds the history holding the lines its files hold leaves it be (its files stay for its retries).
    // A meeting adopted otherwise (new, restored) is not.
    bool isOpenedFromHistory() const { return m_openedFromHistory; }
    void setOpenedFromHistory(bool opened) { m_openedFromHistory = opened; }
    // A change the user made (a speaker named) that neither the history nor the meeting's own files took, judged by
    // what their writes returned: the window says so while the meeting is open, and the write is tried again.
    bool hasUnsavedChange() const { return m_unsavedChange; }
    void setUnsavedChange(bool unsaved);

    // ---- What the meeting window shows of it ----
    const QString& title() const { return m_title; }
    void setTitle(const QString& value);
    // The meeting's date as the details show it and the sync sends it: as typed, not checked.
    const QString& meetingDate() const { return m_meetingDate; }
    void setMeetingDate(const QString& value);
    const QString& interimText() const { return m_interimText; }
    void setInterimText(const QString& value);
    const std::optional<QString>& systemAudioNotice() const { return m_systemAudioNotice; }
    void setSystemAudioNotice(const std::optional<QString>& value);
    // The meeting window's status line: loading, finishing, catching up, or how finishing ended.
    const std::optional<QString>& processingStatusMessage() const { return m_processingStatusMessage; }
    void setProcessingStatusMessage(const std::optional<QString>& value);
    // The meeting window's banners closed by the user.
    void dismissProcessingStatusMessage() { setProcessingStatusMessage(std::nullopt); }
    void dismissSystemAudioNotice() { setSystemAudioNotice(std::nullopt); }

signals:
    void titleChanged();
    void meetingDateChanged();
    void interimTextChanged();
    void systemAudioNoticeChanged();
    void processingStatusMessageChanged();
    void languageNoticeChanged();
    void unsavedChangeChanged();

private:
    void setAudioAwaitsLanguage(bool awaits);

    std::optional<QString> m_id;
    std::optional<TranscriptPersistence> m_files;
    std::optional<QString> m_eventKey;
    std::optional<QDateTime> m_recordedAt;
    double m_accumulatedSeconds = 0;
    std::optional<QDateTime> m_stretchStartedAt;
    qint64 m_generation = 0;
    SavedAudioPositions m_restingPositions;
    RecognisedLanguage m_recognisedLanguage;
    MeetingLanguage m_language;
    bool m_recognisedAsEnglish = false;
    bool m_meetingModelText = false;
    bool m_audioAwaitsLanguage = false;
    bool m_passLostWindows = false;
    bool m_finished = false;
    bool m_openedFromHistory = false;
    bool m_unsavedChange = false;
    QString m_title;
    QString m_meetingDate;
    QString m_interimText;
    std::optional<QString> m_systemAudioNotice;
    std::optional<QString> m_processingStatusMessage;
};

}  // namespace vesk
