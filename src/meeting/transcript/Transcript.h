#pragma once

#include "meeting/transcript/PreparedCoalesce.h"
#include "meeting/transcript/PreparedOwnRows.h"
#include "meeting/transcript/PreparedVocabulary.h"
#include "meeting/transcript/PreparedWrittenLines.h"
#include "meeting/transcript/SpeakerRelabel.h"
#include "meeting/transcript/TranscriptCoverage.h"
#include "meeting/transcript/TranscriptPersistence.h"
#include "meeting/transcript/TranscriptRevisions.h"
#include "meeting/transcript/TranscriptSegment.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>
#include <utility>

namespace vesk {

class ThemSpeakerRegistry;

// The meeting's transcript: its segments in date order, the commit of recognised text (noise filter, vocabulary,
// echo test, dating), coalescing, the echo strip, speaker relabelling and the segment file that recovery reads.
// The session owns one for its life; a new meeting clears it. It lives on the GUI thread.
class Transcript : public QObject {
    Q_OBJECT
    Q_PROPERTY(QList<TranscriptSegment> segments READ segments WRITE setSegments NOTIFY segmentsChanged)

public:
    // The registries number the speakers of each side; `meetingFiles` is the current meeting's file set, kept by
    // the session (none while a meeting runs without files): its segment file follows every commit.
    // Pieces with one time stamp are dated this far apart, in commit order.
    static constexpr qint64 orderStepMs = 1;

    Transcript(ThemSpeakerRegistry& meSpeakers, ThemSpeakerRegistry& themSpeakers,
               const std::optional<TranscriptPersistence>& meetingFiles, QObject* parent = nullptr);

    const QList<TranscriptSegment>& segments() const { return m_segments; }
    // Rows set from outside a commit (a meeting opened, a pass's text, a restore): the next commit coalesces them
    // all before it adds its line. That coalesce is worked out beforehand on a thread of its own, from the next
    // turn of the event loop on, for whichever merge window holds at that commit, and used by it where the rows,
    // their labels and the saved-audio start are still those it was worked out for and the commit's piece is dated
    // after every row; otherwise that commit coalesces the rows itself.
    void setSegments(const QList<TranscriptSegment>& value);
    // Whether the next commit finds the coalesce of the rows set from outside worked out for them as they stand.
    bool isWholeCoalescePrepared() const;
    // Whether the user's vocabulary, compiled beforehand once rows were set from outside, waits for the next commit.
    bool isVocabularyPrepared() const { return m_preparedVocabulary.isReady(); }
    bool isEmpty() const { return m_segments.isEmpty(); }
    // Each change of the rows is a revision; a pass beginning or ending changes the text for disk as a whole.
    quint64 revision() const { return m_revisions.current(); }
    // How many rows at the start of the segments, and of the text for disk, stand as they stood at `revision`: a
    // reader that looked then compares only the rows after them.
    qsizetype rowsUnchangedSince(quint64 revision) const;

    // Puts back a transcript that stood before (a live snapshot): new commits are dated after its pieces.
    void restore(const QList<TranscriptSegment>& snapshot);
    // No segments, no pieces counted, no saved-audio start: what a new meeting begins with.
    void clear();
    // The count behind the 1 ms steps that keep pieces with one time stamp in commit order.
    void resetOrder() { m_nextSegmentOrder = 0; }

    // When the saved audio files began, when that was after the meeting's start: text dated before it has no
    // audio left, and nothing transcribed from the files is dated before it.
    const std::optional<QDateTime>& savedAudioStartedAt() const { return m_savedAudioStartedAt; }
    void setSavedAudioStartedAt(const std::optional<QDateTime>& start);
    // New saved files begin `now`: everything transcribed from them is dated after every line already here.
    void startSavedAudioAfterText(const QDateTime& now);
    // Keeps only the text whose audio is gone (before the saved files began) and restarts the order; returns the
    // transcript as it was.
    QList<TranscriptSegment> keepTextBeforeSavedAudio();

    // ---- A pass over the saved files, until its transcript is chosen ----
    // What stands on disk while a pass rebuilds the transcript in memory: the transcript from before the pass and
    // where it reached into the saved files.
    struct StandingText {
        QList<TranscriptSegment> segments;
        SavedAudioPositions reached;
        // Its remote speakers as the registry held them when the pass began: a labelling of the pass's text may let
        // go those it gives no voice of the pass, whose lines this text still holds.
        QMap<qint64, ThemSpeakerNaming> namings;
        QMap<qint64, int> numbers;
    };
    // A pass begins: the text whose audio the files hold goes (`keepTextBeforeSavedAudio`) and the transcript as it
    // was is returned. Until the pass's transcript is chosen its lines stay in memory, and the segment file and
    // the checkpoint keep the standing text, so that a kill at any instant leaves one whole transcript on disk. A
    // pass that replaces one still running keeps what the first one found standing.
    QList<TranscriptSegment> beginPassOverSavedAudio(SavedAudioPositions reached);
    // The text that stands on disk while a pass runs; none when no pass is under way. Told by
    // `standingTextChanged`, and set before the segments give way to the pass's progress.
    const std::optional<StandingText>& standingText() const { return m_standingText; }
    // The lines the files are to hold: the standing text while a pass runs, else the transcript. It is the
    // meeting's text while the pass rebuilds the one in memory, so Copy and Sync read it too: a pass that has not
    // reached its first line leaves them the text the meeting has.
    const QList<TranscriptSegment>& textForDisk() const { return m_standingText ? m_standingText->segments : m_segments; }
    // The pass's transcript is chosen, or the pass is given up: returns the text that stood and forgets it.
    std::optional<StandingText> endPass();
    // A name given, changed or cleared while a pass runs reaches the text that stands, which leaving or a kill keeps
    // and which the pass's choice may keep: its remote speakers named in `names` show their names, one still shown
    // by a name it no longer has takes the label the registry gives it, and every other line keeps its label.
    void nameStandingSpeakers(const QMap<qint64, QString>& names);
    // A remote speaker of the standing text that was two people is told apart while a pass runs: its lines at
    // `rows` go to `speaker`, the voice of the pass that one of them is, so that a name given to it reaches them
    // alone. Their labels follow with `nameStandingSpeakers`.
    void giveStandingLinesTo(const QList<qsizetype>& rows, qint64 speaker);
    // The standing text is the transcript again: its remote speakers the registry let go since the pass began take
    // back the names, contacts and numbers they had, so that no line of it changes its label. Speakers the registry
    // still holds keep what it holds (a name given during the pass).
    void giveBackSpeakersOf(const StandingText& standing);
    // The files of this meeting hold an earlier whole transcript that the disk did not let the current one replace
    // (none: they are up to date): lines committed meanwhile are not appended to its emptied segment file, where
    // recovery would take them for the whole transcript; they reach the file with the whole transcript.
    void setFilesBehindFor(std::optional<QString> meetingID) { m_filesBehindFor = std::move(meetingID); }

    // While a pass over the saved files runs, the echo test of each microphone piece is left to the strip at its
    // end.
    void setPerSegmentEchoSuppressed(bool suppressed) { m_suppressPerSegmentEcho = suppressed; }
    bool isPerSegmentEchoSuppressed() const { return m_suppressPerSegmentEcho; }

    // Cleans, corrects and dates one recognised piece and adds it; a microphone piece that repeats remote speech
    // heard within the last moments is dropped or cut while `remoteAudioHeard`. The segment file gets the piece
    // as committed, with where its audio ends. While the rows stand as the last commit coalesced them (the same or
    // a narrower merge window, the same saved-audio start, nothing set from outside), only the rows the piece can
    // join are merged again, and rows it leaves alone keep their identifiers; otherwise the whole transcript is
    // coalesced anew. Either way the listeners are told once.
    void commit(const QString& text, const QString& speakerLabel, const QDateTime& date,
                std::optional<qint64> themSpeakerIndex, std::optional<qint64> meSpeakerIndex,
                std::optional<qint64> endSample, bool remoteAudioHeard);
    void sortByDate();
    // Merges neighbouring segments of one speaker, each side of the saved-audio start on its own; each row keeps
    // the identifier of the first segment it holds, so that the rows a merge leaves alone stay where they are.
    void coalesce();
    // Noise-filters and de-echoes the transcript, then coalesces it.
    void stripEcho();
    // Every segment of one side takes its label from its registry. Rows set from outside keep the coalesce worked
    // out for them: it takes the labels with them.
    void relabel(bool remote);
    // Both registries learn the speakers the segments name.
    void registerSpeakers();
    // Registers the speakers, then relabels both sides.
    void registerAndRelabelSpeakers();
    // The text for disk as "Label: text" lines.
    QString plainText();
    // Replaces the segment file with the text for disk: recovery prefers that file to the checkpoint. False when
    // the file could not be written (the former one stays), with the reason in `error`.
    bool rewriteSegmentFile(QString* error = nullptr) const;
    // The JSON text of the lines for disk as they stand (a meeting just opened) is worked out on a thread of its
    // own; the next save hands it to the written lines where nothing was written meanwhile, so that the first save
    // after an opening copies the lines it leaves alone as later saves do.
    void prepareWrittenText();
    bool isWrittenTextPrepared() const { return m_preparedWrittenLines.isReady(); }
    void useWrittenTextPrepared() { m_preparedWrittenLines.useIfReady(); }
    // The rows as they stand (a meeting just opened) are copied into an array of their own on a thread of their own:
    // the first relabel takes that copy where the rows are shared (with the list showing them) and stand as they
    // were copied, in place of copying them itself on the GUI thread.
    void prepareOwnRows();
    bool isOwnRowsPrepared() const { return m_preparedOwnRows.isReady(); }
    // How many times a relabel wrote into rows shared with a holder of them and so copied them all.
    quint64 sharedRowsCopies() const { return m_sharedRowsCopies; }

signals:
    void segmentsChanged();
    // A pass over the saved files began or ended.
    void standingTextChanged();

private:
    // The ordinary remote speakers of the standing text's lines; none without a pass under way.
    QSet<qint64> speakersOfStandingText() const;
    // What the rows were last coalesced with; none once they were changed other than by a commit or a relabel.
    struct CoalescedWith {
        double mergeWindowSeconds = 0;
        std::optional<QDateTime> savedAudioStartedAt;
        bool operator==(const CoalescedWith&) const = default;
        // Rows coalesced with a window stand as coalescing them whole with a narrower one leaves them: every pair of
        // rows the narrower window would join, the wider one joined already. The window narrows when the speakers
        // registered from a line find a second voice on a side (the first line after a resume, speaker labels off).
        bool servesNarrower(const CoalescedWith& now) const
        {
            return savedAudioStartedAt == now.savedAudioStartedAt && now.mergeWindowSeconds <= mergeWindowSeconds;
        }
    };

    void replaceSegments(QList<TranscriptSegment> value);
    // The rows changed from `firstRow` on (by `byRelabel` alone, where given): a new revision, told to the listeners.
    void rowsChangedFrom(qsizetype firstRow, std::optional<SpeakerRelabel> byRelabel = std::nullopt);
    // The rows about to be written hold an array nobody else holds: the one copied beforehand where it serves.
    void ownRows();
    double mergeWindowSeconds() const;
    QList<TranscriptSegment> coalescedWhole(const QList<TranscriptSegment>& segments, double window) const;
    // Rows set from outside: their whole coalesce is worked out once this turn's changes are done.
    void prepareWholeCoalesce();
    PreparedCoalesce::Inputs coalesceInputs() const;
    // The texts of the other side's rows dated within the echo's reach of `date`, in date order.
    QStringList echoContext(const QDateTime& date) const;
    bool isBeforeSavedAudio(const QDateTime& date) const;
    // Merges one committed row into rows that stand coalesced with `window`, in place; false when its text cleans
    // away.
    bool mergeCommitted(TranscriptSegment segment, double window);

    ThemSpeakerRegistry& m_meSpeakers;
    ThemSpeakerRegistry& m_themSpeakers;
    const std::optional<TranscriptPersistence>& m_meetingFiles;
    QList<TranscriptSegment> m_segments;
    qint64 m_nextSegmentOrder = 0;
    std::optional<QDateTime> m_savedAudioStartedAt;
    bool m_suppressPerSegmentEcho = false;
    std::optional<StandingText> m_standingText;
    std::optional<QString> m_filesBehindFor;
    std::optional<CoalescedWith> m_coalescedWith;
    TranscriptRevisions m_revisions;
    // Counts the changes of the rows alone: a pass beginning or ending, or a name reaching the standing text, is a
    // revision of the text for disk that leaves the rows, and their coalesce worked out beforehand, as they were.
    quint64 m_rowsChanges = 0;
    PreparedCoalesce m_preparedCoalesce;
    PreparedWrittenLines m_preparedWrittenLines;
    PreparedVocabulary m_preparedVocabulary;
    PreparedOwnRows m_preparedOwnRows;
    quint64 m_sharedRowsCopies = 0;
    bool m_coalescePreparationPosted = false;
};

}  // namespace vesk
