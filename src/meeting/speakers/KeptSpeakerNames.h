#pragma once

#include "meeting/speakers/LineTimes.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>

namespace vesk {

class ThemSpeakerRegistry;

// The remote speakers the lines held when a new labelling of the saved audio began, named or not, with the
// stretches of the recording their lines covered. The labelling tells voices apart afresh; each speaker of before
// then goes whole (id, number, name, client link) to the voice that clearly took over its stretches.
class KeptSpeakerNames {
public:
    struct Speaker {
        QString name;  // empty: unnamed
        std::optional<QString> clientID;
        // Named: every speaker id that showed the name (one person); unnamed: its one id.
        QSet<qint64> ids;
        std::optional<int> number;  // the number its lowest id was shown with
        QList<Stretch> stretches;   // what its lines covered
        // An earlier labelling of this meeting gave it a voice of its own.
        bool toldApart = false;
        qint64 id() const;          // the lowest of `ids`: the one the person keeps
        bool named() const { return !name.isEmpty(); }
    };
    // A new voice that takes a speaker of before (by index in `speakers()`).
    struct Match {
        qsizetype speaker = 0;
        qint64 voice = 0;
    };
    // A name the user must look at again: taken by no voice, or taken while a fifth of its words went to
    // `elsewhere`.
    struct Notice {
        QString name;
        std::optional<qint64> elsewhere;
        bool operator==(const Notice&) const = default;
    };
    struct Decision {
        QList<Match> matches;
        QList<Notice> notices;
        std::optional<qint64> voiceOf(qsizetype speaker) const;
    };
    // A piece of a line the labelling reached where the lines stood: the speaker of before (by index in
    // `speakers()`) of the line it came from, none where that line held none, that line's row, the voice it went
    // to and its own words.
    struct ReachedPiece {
        std::optional<qsizetype> speaker;
        QUuid line;
        qint64 voice = 0;
        qint64 words = 0;
        // The share of its line's speech the speaker's stretches hold: a pass's line holds others' answers too.
        double share = 1;
        // Where it lay: the stretch of the line it came from as the window found it.
        std::optional<Stretch> stretch = std::nullopt;
    };
    // How `decide` judges the pieces it is handed: each where its stretch lies, or a pass's by the lines they came
    // from, each of its speaker by the turns heard in it (linePerson).
    enum class PiecesOf { lines, pass };

    // The remote speakers of `segments` (names, client links and shown numbers by speaker id); speakers given one
    // name count as one.
    static KeptSpeakerNames keep(const QList<TranscriptSegment>& segments, const QMap<qint64, QString>& names,
                                 const QMap<qint64, QString>& clientIDs, const QMap<qint64, int>& numbers = {});

    // The same, with the names, links and numbers the remote registry shows now.
    static KeptSpeakerNames keep(const QList<TranscriptSegment>& segments, const ThemSpeakerRegistry& registry);
    // Speakers with an id of `ids` are those an earlier labelling of this meeting told apart.
    void markToldApart(const QSet<qint64>& ids);

    bool isEmpty() const { return m_speakers.isEmpty(); }
    const QList<Speaker>& speakers() const { return m_speakers; }
    // Every id a speaker of before showed.
    QSet<qint64> ids() const;
    // Speakers of `later` whose ids none of these showed join them (lines that came since the first keep).
    void addLater(const KeptSpeakerNames& later);
    // The names as they stand now (`names`, `clientIDs` by speaker id): a name given, changed or cleared on a
    // speaker's lines since they were kept is its name now.
    void renameFrom(const QMap<qint64, QString>& names, const QMap<qint64, QString>& clientIDs);

    // Which new voice takes each speaker of before, after `labelled` got its new labels; `newIDs`: the voices the
    // labelling gave. Named speakers first, then the unnamed ones among the voices left. Where `heard` holds the
    // labelling's turns, a voice covers the time of its turns, each turn whole for the speaker it opens in; else
    // the stretches of its lines. Words are counted only from `pieces`, as the windows handed them: a text corrected
    // since changes words, not whose voice they were. A named speaker is partly elsewhere where a fifth of the words
    // of the pieces lying mostly in its stretches went to other voices; after a pass, where a fifth of its lines
    // moved: its voice took less than half the words its share of the line's speech stands for.
    Decision decide(const QList<TranscriptSegment>& labelled, const QSet<qint64>& newIDs,
                    const QList<ReachedPiece>& pieces, const QList<VoiceTurn>& heard = {},
                    PiecesOf of = PiecesOf::lines) const;
    // The speaker of before (by index in `speakers()`) whose stretches hold most of the speech `heard` in a line of
    // `stretch` (of the whole stretch where none was heard), and the share they hold; none where no one holds most.
    std::optional<std::pair<qsizetype, double>> linePerson(const Stretch& stretch, const QList<VoiceTurn>& heard) const;
    // The same where the labelling reached lines that stood: counted in the words of the pieces it made, with no
    // time estimated for them. A named speaker is partly elsewhere where a fifth of its reached lines, each where
    // most of its words went, went to other voices.
    Decision decideByWords(const QList<ReachedPiece>& pieces) const;
    // The speaker of before (by index in `speakers()`) whose stretches the lines of `voice` in `labelled` cover
    // most (the time of its turns where `heard` holds the labelling's turns); none where they cover none of them.
    std::optional<qsizetype> coveredMostBy(const QList<TranscriptSegment>& labelled, qint64 voice,
                                           const QList<VoiceTurn>& heard = {}) const;
    // Where the speaker of before at `speaker` (by index in `speakers()`) was two people, the lines of the one heard
    // as `voice`: the rows of `lines`, the text it was kept from, under its ids whose speech `heard` holds mostly in
    // turns of `voice`. None where `voice` holds all of its rows heard, or none of them.
    std::optional<QList<qsizetype>> linesHeardAs(const QList<TranscriptSegment>& lines, qsizetype speaker, qint64 voice,
                                                 const QList<VoiceTurn>& heard) const;

    // The status line for the notices; none without notices. `labels`: the label each number a notice points to
    // now shows.
    static std::optional<QString> noticeText(const QList<Notice>& notices, const QMap<qint64, QString>& labels);

private:
    // What each voice of `voices` covers: the stretches of its lines in `labelled`.
    static QMap<qint64, QList<Stretch>> coverOf(const QList<TranscriptSegment>& labelled, const QSet<qint64>& voices);
    // The seconds of the turns of each voice of `voices` each speaker of before holds (by index in `speakers()`).
    // A turn counts whole for the speaker whose stretches hold the moment it opens, else for the one holding most
    // of it: a line's stretch is guessed from its date, which lies at most half a second after its speech began,
    // so a short answer followed at once by another lies mostly in the next one's stretch but opens in its own.
    QList<QMap<qint64, double>> heldTurns(const QList<VoiceTurn>& heard, const QSet<qint64>& voices) const;
    // What the speakers of before and the new voices hold (stretches' seconds or words): each speaker's reached
    // measure, its measure under each voice, and each voice's own.
    struct Shares {
        QList<double> reached;
        QList<QMap<qint64, double>> overlap;
        QMap<qint64, double> voices;
    };
    Decision match(const Shares& shares) const;
    // Says a named speaker the labelling reached is not matched, or partly elsewhere from what of it went to each
    // voice.
    void noticeMoved(Decision& decision, qsizetype speaker, const QMap<qint64, qint64>& counts, bool reached) const;
    // For each speaker (by index), how many of its lines went to each voice: where most of their words went.
    QList<QMap<qint64, qint64>> linesWent(const QList<ReachedPiece>& pieces) const;
    // Says a named speaker is partly elsewhere where a fifth of the pass's lines it holds moved (decide).
    void noticeMovedPassLines(Decision& decision, const QList<ReachedPiece>& pieces,
                              const QList<double>& reached) const;
    // Says a named speaker is partly elsewhere where a fifth of the words of the pieces lying mostly in its stretches
    // went to other voices (decide).
    void noticeMovedWords(Decision& decision, const QList<ReachedPiece>& pieces, const QSet<qint64>& newIDs,
                          const QList<double>& reached) const;

    QList<Speaker> m_speakers;
};

}  // namespace vesk
