#include "meeting/transcript/Transcript.h"

#include "config/AppSettings.h"
#include "core/DiagnosticsLogger.h"
#include "meeting/transcript/MeetingEchoFilter.h"
#include "meeting/transcript/MeetingSegmentDraft.h"
#include "meeting/transcript/SavedSpeakerLabels.h"
#include "meeting/transcript/TranscriptCoverage.h"
#include "meeting/transcript/TranscriptSyncPayload.h"
#include "meeting/transcript/WholeCoalesce.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "speech/text/DictationTextCleanup.h"
#include "speech/text/TranscriptStitcher.h"

#include <QHash>
#include <QTimer>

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
    m_coalescedWith.reset();
    prepareWholeCoalesce();
    if (m_segments == value)
        return;
    replaceSegments(value);
}

void Transcript::setSavedAudioStartedAt(const std::optional<QDateTime>& start)
{
    // Rows coalesced with another start are coalesced whole by the next commit (a resume whose new files begin
    // after the text): as for rows set from outside, that coalesce is worked out beforehand.
    if (start != m_savedAudioStartedAt)
        m_coalescedWith.reset();
    m_savedAudioStartedAt = start;
    if (!m_coalescedWith)
        prepareWholeCoalesce();
}

PreparedCoalesce::Inputs Transcript::coalesceInputs() const
{
    return {m_rowsChanges, m_savedAudioStartedAt};
}

void Transcript::prepareWholeCoalesce()
{
    // Rows set from outside are relabelled, coalesced or dated anew in the same turn: the work starts once, after
    // the last of those changes.
    if (m_coalescePreparationPosted)
        return;
    m_coalescePreparationPosted = true;
    QTimer::singleShot(0, this, [this] {
        m_coalescePreparationPosted = false;
        if (m_segments.isEmpty())
            return;
        // The first line after a restore is the first of the program's run: it finds the vocabulary compiled too.
        m_preparedVocabulary.prepare(AppSettings::vocabularyCorrections());
        if (m_coalescedWith || m_preparedCoalesce.serves(coalesceInputs()))
            return;
        m_preparedCoalesce.prepare(m_segments, coalesceInputs());
    });
}

bool Transcript::isWholeCoalescePrepared() const
{
    return !m_coalescedWith && !m_coalescePreparationPosted
           && m_preparedCoalesce.isReadyFor(coalesceInputs(), mergeWindowSeconds());
}

void Transcript::replaceSegments(QList<TranscriptSegment> value)
{
    m_segments = std::move(value);
    rowsChangedFrom(0);
}

void Transcript::rowsChangedFrom(qsizetype firstRow, std::optional<SpeakerRelabel> byRelabel)
{
    m_revisions.changedFrom(firstRow);
    const PreparedCoalesce::Inputs before = coalesceInputs();
    ++m_rowsChanges;
    // Rows changed otherwise than by the relabel that took their copy: that copy would bring the former rows back.
    m_preparedOwnRows.drop();
    if (byRelabel)
        m_preparedCoalesce.followRelabel(before, coalesceInputs(), std::move(*byRelabel));
    // Rows not yet coalesced by a commit that change otherwise need their coalesce worked out anew.
    if (!m_coalescedWith && !m_preparedCoalesce.serves(coalesceInputs()))
        prepareWholeCoalesce();
    emit segmentsChanged();
}

qsizetype Transcript::rowsUnchangedSince(quint64 revision) const
{
    return m_revisions.unchangedSince(revision, std::max(m_segments.size(), textForDisk().size()));
}

double Transcript::mergeWindowSeconds() const
{
    const bool singleSpeakers = !AppSettings::speakerLabelsEnabled() && !m_themSpeakers.hasMultipleSpeakers()
                                && !m_meSpeakers.hasMultipleSpeakers();
    return singleSpeakers ? MeetingSegmentDraft::singleSpeakerMergeGapSeconds
                          : MeetingSegmentDraft::labelledMergeGapSeconds;
}

bool Transcript::isBeforeSavedAudio(const QDateTime& date) const
{
    return m_savedAudioStartedAt && date < *m_savedAudioStartedAt;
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
    setSavedAudioStartedAt(start);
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
        m_standingText = StandingText{m_segments, reached, {}, {}};
        for (qint64 id : speakersOfStandingText()) {
            m_standingText->namings.insert(id, m_themSpeakers.naming(id));
            if (const std::optional<int> number = m_themSpeakers.shownNumber(id))
                m_standingText->numbers.insert(id, *number);
        }
        m_revisions.changedFrom(0);
        emit standingTextChanged();
    }
    return keepTextBeforeSavedAudio();
}

std::optional<Transcript::StandingText> Transcript::endPass()
{
    std::optional<StandingText> ended = std::exchange(m_standingText, std::nullopt);
    if (ended) {
        m_revisions.changedFrom(0);
        emit standingTextChanged();
    }
    return ended;
}

QSet<qint64> Transcript::speakersOfStandingText() const
{
    QSet<qint64> ids;
    if (m_standingText)
        for (const TranscriptSegment& line : m_standingText->segments)
            if (line.themSpeakerIndex && !line.meSpeakerIndex && SessionSpeakerIDs::isOrdinary(*line.themSpeakerIndex))
                ids.insert(*line.themSpeakerIndex);
    return ids;
}

void Transcript::giveBackSpeakersOf(const StandingText& standing)
{
    QSet<qint64> shown;
    for (const TranscriptSegment& line : std::as_const(m_segments))
        if (line.themSpeakerIndex && !line.meSpeakerIndex)
            shown.insert(*line.themSpeakerIndex);
    for (auto it = standing.namings.cbegin(); it != standing.namings.cend(); ++it) {
        const qint64 id = it.key();
        if (!shown.contains(id) || m_themSpeakers.sessionCentroids().contains(id))
            continue;
        if (const auto number = standing.numbers.constFind(id); number != standing.numbers.cend())
            m_themSpeakers.keepNumber(id, *number);
        if (!it->name.isEmpty())
            m_themSpeakers.giveName(id, it->name, it->clientID);
    }
}

void Transcript::giveStandingLinesTo(const QList<qsizetype>& rows, qint64 speaker)
{
    if (!m_standingText)
        return;
    QList<TranscriptSegment>& lines = m_standingText->segments;
    qsizetype firstChanged = -1;
    for (qsizetype row : rows) {
        if (row < 0 || row >= lines.size() || lines.at(row).themSpeakerIndex == speaker)
            continue;
        lines[row].themSpeakerIndex = speaker;
        if (firstChanged < 0 || row < firstChanged)
            firstChanged = row;
    }
    if (firstChanged >= 0)
        m_revisions.changedFrom(firstChanged);
}

void Transcript::nameStandingSpeakers(const QMap<qint64, QString>& names)
{
    if (!m_standingText)
        return;
    const qint64 offset = m_meSpeakers.numberedSpeakerCount();
    qsizetype firstChanged = -1;
    QList<TranscriptSegment>& lines = m_standingText->segments;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<qint64> speaker = lines.at(i).themSpeakerIndex;
        if (!speaker || lines.at(i).meSpeakerIndex || !SessionSpeakerIDs::isOrdinary(*speaker))
            continue;
        const QString& shown = lines.at(i).speakerLabel;
        const auto named = names.constFind(*speaker);
        const QString label = named != names.cend()                 ? *named
                              : SavedSpeakerLabels::isCustomName(shown) ? m_themSpeakers.label(*speaker, offset)
                                                                        : shown;
        if (label == shown)
            continue;
        lines[i].speakerLabel = label;
        if (firstChanged < 0)
            firstChanged = i;
    }
    // The text for disk changed: a reader comparing rows since an earlier revision (a sync) reads it again.
    if (firstChanged >= 0)
        m_revisions.changedFrom(firstChanged);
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
    QString committed = m_preparedVocabulary.apply(cleaned, AppSettings::vocabularyCorrections());

    if (!themSpeakerIndex && isMeLabel(speakerLabel) && remoteAudioHeard && !m_suppressPerSegmentEcho) {
        const QStringList context = echoContext(date);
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
    const double window = mergeWindowSeconds();
    const CoalescedWith now{window, m_savedAudioStartedAt};
    if (m_coalescedWith && m_coalescedWith->servesNarrower(now)) {
        if (mergeCommitted(segment, window))
            registerSpeakers();
        m_coalescedWith = now;
    } else {
        std::optional<PreparedCoalesce::Prepared> prepared = m_preparedCoalesce.take(coalesceInputs(), window);
        if (prepared && prepared->latestDate <= segment.date) {
            // The rows coalesced beforehand, as the whole coalesce below would leave them, with the piece added
            // last: the rows before the first that differs from the rows set are told as unchanged.
            qsizetype firstChanged = 0;
            QList<TranscriptSegment> segments = std::move(prepared->coalesce).withLatest(segment, firstChanged);
            firstChanged = std::min(firstChanged, prepared->firstDifferent);
            if (firstChanged < segments.size() || segments.size() != m_segments.size()) {
                m_segments = std::move(segments);
                rowsChangedFrom(firstChanged);
            }
        } else {
            QList<TranscriptSegment> segments = m_segments;
            segments.append(segment);
            std::stable_sort(segments.begin(), segments.end(),
                             [](const TranscriptSegment& a, const TranscriptSegment& b) { return a.date < b.date; });
            segments = coalescedWhole(segments, window);
            if (segments != m_segments)
                replaceSegments(std::move(segments));
        }
        registerSpeakers();
        // The speakers registered may change the window: a narrower one (a second voice of a side) finds the rows
        // coalesced already, a wider one has the next commit coalesce the whole again.
        m_coalescedWith = now;
    }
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

QList<TranscriptSegment> Transcript::coalescedWhole(const QList<TranscriptSegment>& segments, double window) const
{
    return WholeCoalesce(segments, window, m_savedAudioStartedAt).takeRows();
}

QStringList Transcript::echoContext(const QDateTime& date) const
{
    QStringList context;
    const auto secondsBefore = [&date](const TranscriptSegment& row) {
        return double(row.date.msecsTo(date)) / 1000.0;
    };
    // Adds the row when it is of the other side and within the echo's reach; false once the rows, taken in date
    // order, are past that reach.
    const auto take = [&](const TranscriptSegment& row) {
        const double distance = secondsBefore(row);
        if (distance < -echoContextSeconds)
            return false;
        const bool otherStream = row.themSpeakerIndex || !isMeLabel(row.speakerLabel);
        if (otherStream && distance <= echoContextSeconds)
            context.append(row.text);
        return true;
    };
    const QDateTime earliest = date.addMSecs(-qint64(echoContextSeconds * 1000) - 1);
    // Rows a commit coalesced stand in date order: only those dated within the echo's reach are looked at.
    if (m_coalescedWith) {
        auto row = std::lower_bound(m_segments.cbegin(), m_segments.cend(), earliest,
                                    [](const TranscriptSegment& s, const QDateTime& d) { return s.date < d; });
        while (row != m_segments.cend() && take(*row))
            ++row;
        return context;
    }
    // Rows set from outside need not be (a segment file keeps its pieces in commit order, where a remote chunk
    // follows a later microphone piece): their order by date comes with their coalesce worked out beforehand.
    if (const QList<qsizetype>* byDate = m_preparedCoalesce.rowsByDate(coalesceInputs())) {
        auto place = std::lower_bound(byDate->cbegin(), byDate->cend(), earliest,
                                      [this](qsizetype i, const QDateTime& d) { return m_segments.at(i).date < d; });
        while (place != byDate->cend() && take(m_segments.at(*place)))
            ++place;
        return context;
    }
    // Until then every row is looked at, and the context is taken in date order all the same.
    QList<const TranscriptSegment*> near;
    for (const TranscriptSegment& row : m_segments)
        if (std::abs(secondsBefore(row)) <= echoContextSeconds)
            near.append(&row);
    std::stable_sort(near.begin(), near.end(),
                     [](const TranscriptSegment* a, const TranscriptSegment* b) { return a->date < b->date; });
    for (const TranscriptSegment* row : std::as_const(near))
        take(*row);
    return context;
}

void Transcript::coalesce()
{
    setSegments(coalescedWhole(m_segments, mergeWindowSeconds()));
}

bool Transcript::mergeCommitted(TranscriptSegment segment, double window)
{
    // The rows stand as coalescing them whole leaves them: no row joins the one before it. A new row can only
    // join the row before its place, or take in the rows after it that it reaches; every other row stays as it
    // is (not cleaned again, its identifier kept). The rows are changed in place: a list no listener shares grows
    // by its new row without being copied.
    const QString cleaned = DictationTextCleanup::filterTranscriptNoise(segment.text);
    if (cleaned.isEmpty())
        return false;
    segment.text = cleaned;
    const bool before = isBeforeSavedAudio(segment.date);
    const auto joins = [window](const SegmentFields& run, const SegmentFields& next) {
        const double gap = std::abs(double(run.date.msecsTo(next.date)) / 1000.0);
        return gap < window && MeetingSegmentDraft{run}.isSameSpeaker(MeetingSegmentDraft{next});
    };
    const auto stitched = [](const QString& run, const QString& next) {
        return DictationTextCleanup::filterTranscriptNoise(
            TranscriptStitcher::stitch(run, next, MeetingSegmentDraft::stitchOverlapWords));
    };
    // After every row of its date, as a stable sort of the rows with the new one last would put it.
    const qsizetype place =
        std::upper_bound(m_segments.cbegin(), m_segments.cend(), segment.date,
                         [](const QDateTime& d, const TranscriptSegment& s) { return d < s.date; })
        - m_segments.cbegin();

    qsizetype firstChanged = place;
    if (place > 0 && isBeforeSavedAudio(m_segments.at(place - 1).date) == before) {
        const TranscriptSegment& previous = m_segments.at(place - 1);
        // Cleaned again as a whole coalesce would, unless that would empty it (the clean-up is not idempotent).
        QString previousText = DictationTextCleanup::filterTranscriptNoise(previous.text);
        if (previousText.isEmpty())
            previousText = previous.text;
        const bool joined = joins(previous, segment);
        if (joined) {
            const QString merged = stitched(previousText, cleaned);
            // `previous` is not read past here: the write may copy the rows away from a listener that shares them.
            // A merge whose text cleans away leaves no row behind.
            if (merged.isEmpty())
                m_segments.remove(place - 1);
            else
                m_segments[place - 1].text = merged;
            rowsChangedFrom(place - 1);
            return true;
        }
        if (previousText != previous.text) {
            m_segments[place - 1].text = previousText;
            firstChanged = place - 1;
        }
    }
    // A run of its own: it takes in the rows after it that it reaches, and the first of them lends it its
    // identifier, so that the row stays where it was with its new date and text.
    qsizetype reached = place;
    for (; reached < m_segments.size() && isBeforeSavedAudio(m_segments.at(reached).date) == before; ++reached) {
        const TranscriptSegment& row = m_segments.at(reached);
        const QString next = DictationTextCleanup::filterTranscriptNoise(row.text);
        if (next.isEmpty() || !joins(segment, row))
            break;
        if (reached == place)
            segment.id = row.id;
        segment.text = stitched(segment.text, next);
    }
    if (segment.text.isEmpty()) {
        // The rows it took in clean away with it: none of them stays, and no row of its own comes.
        m_segments.remove(place, reached - place);
    } else if (reached == place) {
        m_segments.insert(place, std::move(segment));
    } else {
        m_segments[place] = std::move(segment);
        m_segments.remove(place + 1, reached - place - 1);
    }
    rowsChangedFrom(firstChanged);
    return true;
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
    // Only rows whose label changes are touched; a relabel leaves the rows coalesced as they were. Each speaker's
    // label is made once: a long meeting has many rows and few speakers.
    SpeakerRelabel given{remote, {}};
    QHash<qint64, QString>& labels = given.labels;
    qsizetype firstChanged = -1;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        // Read only: the rows stay shared with their listeners when no label changes.
        const TranscriptSegment& segment = m_segments.at(i);
        const std::optional<qint64> index = given.speakerOf(segment);
        if (!index)
            continue;
        auto label = labels.constFind(*index);
        if (label == labels.cend())
            label = labels.insert(*index, registry.label(*index, offset));
        if (*label == segment.speakerLabel)
            continue;
        // `segment` is not read past here: the rows may give way to a copy of their own.
        if (firstChanged < 0) {
            ownRows();
            firstChanged = i;
        }
        m_segments[i].speakerLabel = *label;
    }
    if (firstChanged >= 0)
        rowsChangedFrom(firstChanged, std::move(given));
}

void Transcript::ownRows()
{
    if (m_segments.isDetached())
        return;
    if (std::optional<QList<TranscriptSegment>> own = m_preparedOwnRows.take(m_rowsChanges)) {
        m_segments = std::move(*own);
        return;
    }
    // The write that follows copies every row here.
    ++m_sharedRowsCopies;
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

void Transcript::prepareWrittenText()
{
    m_preparedWrittenLines.prepare(textForDisk());
}

void Transcript::prepareOwnRows()
{
    m_preparedOwnRows.prepare(m_segments, m_rowsChanges);
}

bool Transcript::rewriteSegmentFile(QString* error) const
{
    // Recovery prefers the segment file to the checkpoint, so it must hold exactly the transcript that stands.
    if (!m_meetingFiles)
        return true;
    return m_meetingFiles->rewriteSegments(PersistedTranscriptSegment::fromSegments(textForDisk()), error);
}

}  // namespace vesk
