#include "meeting/live/MeetingRun.h"

#include "meeting/transcript/AudioAwaitingLanguage.h"
#include "meeting/base/PublishedValue.h"
#include "meeting/live/SessionClock.h"
#include "speech/MeetingModelHealth.h"

namespace vesk {

MeetingRun::MeetingRun(QObject* parent) : QObject(parent)
{
    // The line names what keeps the meeting model from the meeting and what to do, as that changes (a fetch mends
    // it).
    connect(&MeetingModelHealth::shared(), &MeetingModelHealth::failureChanged, this, [this] {
        if (m_recognisedAsEnglish || m_audioAwaitsLanguage)
            emit languageNoticeChanged();
    });
}

void MeetingRun::adopt(std::optional<QString> id, std::optional<TranscriptPersistence> files)
{
    m_id = std::move(id);
    m_files = std::move(files);
    m_eventKey.reset();
    m_openedFromHistory = false;
}

void MeetingRun::deleteFiles()
{
    if (m_files)
        m_files->deleteTranscriptFiles();
    m_files.reset();
}

void MeetingRun::forget()
{
    m_files.reset();
    m_id.reset();
    m_eventKey.reset();
    m_recognisedLanguage.reset();
    restoreLanguage({});
    setAudioAwaitsLanguage(false);
    notePassLostWindows(false);
    m_finished = false;
    setUnsavedChange(false);
}

void MeetingRun::setUnsavedChange(bool unsaved)
{
    if (m_unsavedChange == unsaved)
        return;
    m_unsavedChange = unsaved;
    emit unsavedChangeChanged();
}

void MeetingRun::setLanguage(const MeetingLanguage& language)
{
    const std::optional<QString> before = languageNotice();
    m_language = language;
    m_recognisedAsEnglish = false;
    m_meetingModelText = false;
    if (languageNotice() != before)
        emit languageNoticeChanged();
}

void MeetingRun::noteModel(MeetingModel model)
{
    m_meetingModelText = m_meetingModelText || model == MeetingModel::multilingual;
    if (m_recognisedAsEnglish || !MeetingModelChoice::recognisedAsEnglish(m_language, model))
        return;
    m_recognisedAsEnglish = true;
    emit languageNoticeChanged();
}

void MeetingRun::noteModelOfWholeText(MeetingModel model)
{
    m_meetingModelText = model == MeetingModel::multilingual;
    const bool asEnglish = MeetingModelChoice::recognisedAsEnglish(m_language, model);
    if (asEnglish == m_recognisedAsEnglish)
        return;
    m_recognisedAsEnglish = asEnglish;
    emit languageNoticeChanged();
}

void MeetingRun::restoreLanguage(const KeptMeetingLanguage& kept, const std::optional<QString>& recognisedLanguage)
{
    const std::optional<QString> before = languageNotice();
    m_language = kept.language(recognisedLanguage);
    m_recognisedAsEnglish = kept.recognisedAsEnglish && !m_language.isEnglish();
    m_meetingModelText = kept.hasMeetingModelText(m_language);
    if (languageNotice() != before)
        emit languageNoticeChanged();
}

std::optional<QString> MeetingRun::languageNotice() const
{
    return languageLine().text();
}

MeetingLanguageLine MeetingRun::languageLine() const
{
    const MeetingModelHealth& health = MeetingModelHealth::shared();
    MeetingLanguageLine line;
    line.recognisedAsEnglish = m_recognisedAsEnglish;
    const TranscriptionSpeechLanguage speech = m_language.speech();
    if (speech != TranscriptionSpeechLanguage::autoDetect)
        line.languageName = speech.displayName();
    if (health.failure())
        line.cause = health.failure()->cause;
    line.modelInPlace = health.inPlace();
    line.modelFetching = health.fetching();
    // Without files or a start nothing is kept, nor known until when.
    if (m_audioAwaitsLanguage && m_files && m_recordedAt) {
        line.audioKeptUntil = AudioAwaitingLanguage::keptUntilText(*m_recordedAt);
        line.stretchLost = m_passLostWindows;
    }
    return line;
}

void MeetingRun::notePassLostWindows(bool lost)
{
    if (lost == m_passLostWindows)
        return;
    const std::optional<QString> before = languageNotice();
    m_passLostWindows = lost;
    if (languageNotice() != before)
        emit languageNoticeChanged();
}

void MeetingRun::noteRecognitionOn(MeetingModel model)
{
    if (MeetingModelChoice::recognisedAsEnglish(m_language, model))
        setAudioAwaitsLanguage(true);
}

void MeetingRun::noteRecognitionWithoutModel()
{
    if (!m_language.isEnglish())
        setAudioAwaitsLanguage(true);
}

void MeetingRun::noteSavedAudioRecognisedOn(MeetingModel model)
{
    if (!MeetingModelChoice::recognisedAsEnglish(m_language, model))
        setAudioAwaitsLanguage(false);
}

void MeetingRun::restoreAudioAwaitsLanguage(bool awaits)
{
    m_audioAwaitsLanguage = awaits && !m_language.isEnglish();
    m_passLostWindows = false;
    // Another meeting's: its line names its own date even where the flag is as it was.
    emit languageNoticeChanged();
}

void MeetingRun::setAudioAwaitsLanguage(bool awaits)
{
    if (awaits == m_audioAwaitsLanguage)
        return;
    const std::optional<QString> before = languageNotice();
    m_audioAwaitsLanguage = awaits;
    if (languageNotice() != before)
        emit languageNoticeChanged();
}

double MeetingRun::activeSeconds(bool recording, const QDateTime& now) const
{
    return SessionClock::activeDuration(m_accumulatedSeconds, m_stretchStartedAt, recording, now);
}

void MeetingRun::closeStretch(const QDateTime& now)
{
    if (!m_stretchStartedAt)
        return;
    m_accumulatedSeconds += double(m_stretchStartedAt->msecsTo(now)) / 1000.0;
    m_stretchStartedAt.reset();
}

void MeetingRun::resetClock(double accumulatedSeconds)
{
    m_accumulatedSeconds = accumulatedSeconds;
    m_stretchStartedAt.reset();
}

bool MeetingRun::isCurrent(qint64 generation, const std::optional<QString>& meetingID,
                           const std::optional<CancellationToken>& token) const
{
    return !(token && token->isCancelled()) && generation == m_generation && meetingID == m_id;
}

void MeetingRun::setTitle(const QString& value)
{
    assignPublished(*this, m_title, value, &MeetingRun::titleChanged);
}

void MeetingRun::setMeetingDate(const QString& value)
{
    assignPublished(*this, m_meetingDate, value, &MeetingRun::meetingDateChanged);
}

void MeetingRun::setInterimText(const QString& value)
{
    assignPublished(*this, m_interimText, value, &MeetingRun::interimTextChanged);
}

void MeetingRun::setSystemAudioNotice(const std::optional<QString>& value)
{
    assignPublished(*this, m_systemAudioNotice, value, &MeetingRun::systemAudioNoticeChanged);
}

void MeetingRun::setProcessingStatusMessage(const std::optional<QString>& value)
{
    assignPublished(*this, m_processingStatusMessage, value, &MeetingRun::processingStatusMessageChanged);
}

}  // namespace vesk
