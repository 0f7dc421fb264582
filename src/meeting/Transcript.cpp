#include "meeting/Transcript.h"

#include "config/AppSettings.h"
#include "core/DiagnosticsLogger.h"
#include "meeting/MeetingEchoFilter.h"
#include "meeting/MeetingSegmentDraft.h"
#include "meeting/TranscriptCoverage.h"
#include "meeting/TranscriptSyncPayload.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "speech/text/DictationTextCleanup.h"
#include "speech/text/VocabularyCorrector.h"

#include <algorithm>

namespace vesk {

namespace {

constexpr double echoContextSeconds = 50.0;

}  // namespace

Transcript::Transcript(ThemSpeakerRegistry& meSpeakers, ThemSpeakerRegistry& themSpeakers,
                       const std::optional<TranscriptPersistence>& meetingFiles, QObject* parent)
    : QObject(parent), m_meSpeakers(meSpeakers), m_themSpeakers(themSpeakers), m_meetingFiles(meetingFiles)
{
}

void Transcript::setSegments(const QList<TranscriptSegment>& value)
{
    if (m_segments == value)
        return;
    m_segments = value;
    emit segmentsChanged();
}

void Transcript::restore(const QList<TranscriptSegment>& snapshot)
{
    setSegments(snapshot);
    m_nextSegmentOrder = snapshot.size();
}

void Transcript::clear()
{
    setSegments({});
    m_nextSegmentOrder = 0;
    m_savedAudioStartedAt.reset();
    endPass();
}

void Transcript::startSavedAudioAfterText(const QDateTime& now)
{
    QDateTime start = now;
    for (const TranscriptSegment& segment : std::as_const(m_segments))
        if (segment.date >= start)
            start = segment.date.addMSecs(1);
    m_savedAudioStartedAt = start;
}

QList<TranscriptSegment> Transcript::keepTextBeforeSavedAudio()
{
    const QList<TranscriptSegment> snapshot = m_segments;
    setSegments(TranscriptCoverage::segmentsBeforeSavedAudio(m_segments, m_savedAudioStartedAt));
    m_nextSegmentOrder = 0;
    return snapshot;
}

QList<TranscriptSegment> Transcript::beginPassOverSavedAudio(SavedAudioPositions reached)
{
    // Known before the segments change: whoever looks at them then (the meeting window's "Done") finds the text
    // that stands in place of the pass's first, empty progress.
    if (!m_standingText) {
        m_standingText = StandingText{m_segments, reached};
        emit standingTextChanged();
    }
    return keepTextBeforeSavedAudio();
}

std::optional<Transcript::StandingText> Transcript::endPass()
{
    std::optional<StandingText> ended = std::exchange(m_standingText, std::nullopt);
    if (ended)
        emit standingTextChanged();
    return ended;
}

void Transcript::commit(const QString& text, const QString& speakerLabel, const QDateTime& date,
                        std::optional<qint64> themSpeakerIndex, std::optional<qint64> meSpeakerIndex,
                        std::optional<qint64> endSample, bool remoteAudioHeard)
{
    if (text.isEmpty())
        return;
    // The noise filter comes first, so the vocabulary never turns a noise tag into words.
    const QString cleaned = DictationTextCleanup::filterTranscriptNoise(text);
    if (cleaned.isEmpty())
        return;
    AppSettings::seedVocabularyCorrectionsIfNeeded();
    AppSettings::migrateVocabularyCorrectionsBoostV2();
    QString committed = VocabularyCorrector::apply(cleaned, AppSettings::vocabularyCorrections());

    if (!themSpeakerIndex && isMeLabel(speakerLabel) && remoteAudioHeard && !m_suppressPerSegmentEcho) {
        QStringList context;
        for (const TranscriptSegment& segment : std::as_const(m_segments)) {
            const bool otherStream = segment.themSpeakerIndex || !isMeLabel(segment.speakerLabel);
            if (otherStream && std::abs(double(segment.date.msecsTo(date))) / 1000.0 <= echoContextSeconds)
                context.append(segment.text);
        }
        const QString joined = context.join(QLatin1Char(' '));
        if (!joined.isEmpty() && MeetingEchoFilter::isLikelyEcho(committed, joined)) {
            const std::optional<QString> remainder = MeetingEchoFilter::containsEchoWindow(committed, joined);
            if (!remainder)
                return;  // an echo of the remote speech: nothing is kept
            committed = *remainder;
        }
    }

    ++m_nextSegmentOrder;
    TranscriptSegment segment;
    segment.speakerLabel = speakerLabel;
    segment.text = committed;
    segment.date = date.addMSecs(m_nextSegmentOrder * orderStepMs);
    // Everything committed now comes from the saved files, which began at `m_savedAudioStartedAt`: the date keeps
    // it apart from the earlier stretches whose audio is gone.
    if (m_savedAudioStartedAt && segment.date < *m_savedAudioStartedAt)
        segment.date = *m_savedAudioStartedAt;
    segment.themSpeakerIndex = themSpeakerIndex;
    segment.meSpeakerIndex = meSpeakerIndex;
    QList<TranscriptSegment> segments = m_segments;
    segments.append(segment);
    setSegments(segments);
    sortByDate();
    coalesce();
    registerSpeakers();
    // The segment file keeps every piece as committed, not its merged form, with where its audio ends; a pass's
    // pieces reach it only with the pass's chosen transcript, and so do pieces committed while the files are behind.
    if (m_meetingFiles && !m_standingText && m_filesBehindFor != m_meetingFiles->meetingID()) {
        PersistedTranscriptSegment line = PersistedTranscriptSegment::from(segment);
        line.endSample = endSample;
        m_meetingFiles->appendSegment(line);
    }
}

void Transcript::sortByDate()
{
    QList<TranscriptSegment> sorted = m_segments;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TranscriptSegment& a, const TranscriptSegment& b) { return a.date < b.date; });
    setSegments(sorted);
}

void Transcript::coalesce()
{
    // Text whose audio is gone and text of the saved files are merged each on its own side, so that a pass over
    // the files can replace the second without touching the first.
    QList<MeetingSegmentDraft> before;
    QList<MeetingSegmentDraft> after;
    for (const TranscriptSegment& segment : std::as_const(m_segments)) {
        const bool gone = m_savedAudioStartedAt && segment.date < *m_savedAudioStartedAt;
        (gone ? before : after).append({static_cast<const SegmentFields&>(segment)});
    }
    const bool singleSpeakers = !AppSettings::speakerLabelsEnabled() && !m_themSpeakers.hasMultipleSpeakers()
                                && !m_meSpeakers.hasMultipleSpeakers();
    const double window = singleSpeakers ? MeetingSegmentDraft::singleSpeakerMergeGapSeconds
                                         : MeetingSegmentDraft::labelledMergeGapSeconds;
    QList<TranscriptSegment> merged;
    for (const QList<MeetingSegmentDraft>* part : {&before, &after})
        for (const MeetingSegmentDraft& draft : MeetingSegmentDraft::coalesced(*part, window))
            merged.append({static_cast<const SegmentFields&>(draft)});  // each with a new row identifier
    setSegments(merged);
}

void Transcript::stripEcho()
{
    QList<MeetingSegmentDraft> drafts;
    for (const TranscriptSegment& segment : std::as_const(m_segments)) {
        MeetingSegmentDraft draft{static_cast<const SegmentFields&>(segment)};
        draft.text = DictationTextCleanup::filterTranscriptNoise(segment.text);
        if (!draft.text.isEmpty())
            drafts.append(draft);
    }
    const QList<MeetingSegmentDraft> kept = MeetingEchoFilter::stripEcho(drafts);
    if (kept.size() < drafts.size())
        DiagnosticsLogger::shared().logLifecycle(
            QStringLiteral("echo_strip dropped=%1 kept=%2").arg(drafts.size() - kept.size()).arg(kept.size()));
    const bool unchanged = kept.size() == m_segments.size() &&
                           std::equal(kept.cbegin(), kept.cend(), m_segments.cbegin(),
                                      [](const MeetingSegmentDraft& d, const TranscriptSegment& s) { return d.text == s.text; });
    if (unchanged) {
        coalesce();
        return;
    }
    QList<TranscriptSegment> rebuilt;
    for (const MeetingSegmentDraft& draft : kept)
        rebuilt.append({static_cast<const SegmentFields&>(draft)});
    setSegments(rebuilt);
    coalesce();
    registerAndRelabelSpeakers();
}

void Transcript::relabel(bool remote)
{
    if (m_segments.isEmpty())
        return;
    const qint64 offset = remote ? m_meSpeakers.numberedSpeakerCount() : 0;
    const ThemSpeakerRegistry& registry = remote ? m_themSpeakers : m_meSpeakers;
    QList<TranscriptSegment> relabelled = m_segments;
    for (TranscriptSegment& segment : relabelled) {
        const auto index = remote ? segment.themSpeakerIndex : segment.meSpeakerIndex;
        if (index)
            segment.speakerLabel = registry.label(*index, offset);
    }
    setSegments(relabelled);
}

void Transcript::registerSpeakers()
{
    m_themSpeakers.registerThemSpeakerIDs(m_segments);
    m_meSpeakers.registerMeSpeakerIDs(m_segments);
}

void Transcript::registerAndRelabelSpeakers()
{
    registerSpeakers();
    relabel(true);
    relabel(false);
}

QString Transcript::plainText()
{
    const QList<TranscriptSegment>& lines = textForDisk();
    m_themSpeakers.registerThemSpeakerIDs(lines);
    m_meSpeakers.registerMeSpeakerIDs(lines);
    return TranscriptSyncPayload::plainText(lines, m_meSpeakers, m_themSpeakers);
}

bool Transcript::rewriteSegmentFile(QString* error) const
{
    // Recovery prefers the segment file to the checkpoint, so it must hold exactly the transcript that stands.
    if (!m_meetingFiles)
        return true;
    return m_meetingFiles->rewriteSegments(PersistedTranscriptSegment::fromSegments(textForDisk()), error);
}

}  // namespace vesk
