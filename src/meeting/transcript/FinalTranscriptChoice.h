#pragma once

#include "meeting/transcript/TranscriptSegment.h"

#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// Which transcript of a stopped meeting stands (the live one or the re-pass), what the status line says about
// it, and whether the raw audio may go. Deleting the audio is the point of no return, so every outcome that
// leaves doubt keeps it. Pure; the session applies the result.
namespace FinalTranscriptChoice {

// These sentences promise that the audio is still on this computer; once a sync deletes it, the lines that hold them
// drop them.
inline const QString audioSavedToRetry = QStringLiteral("Audio is still saved so you can retry.");
inline const QString audioSavedToReopen =
    QStringLiteral("Audio is still saved — keep this meeting open or reopen it to retry.");

inline const QString keptLiveOutcome = QStringLiteral("Kept the live transcript — the full re-pass produced no text.");
inline const QString keptLiveSentence = keptLiveOutcome + QLatin1Char(' ') + audioSavedToRetry;
inline const QString denserLiveSentence =
    QStringLiteral("Kept the denser live transcript (archive re-pass had less coverage).");
// The audio of a meeting whose audio does not await its language goes when the meeting is left; that of one whose
// audio awaits it stays until the date its line names.
inline const QString incompleteOutcome = QStringLiteral("Transcript looks incomplete relative to meeting length.");
inline const QString incompleteSentence = QStringLiteral(
    "Transcript looks incomplete relative to meeting length — audio was kept for retry until you leave this meeting.");
inline const QString incompleteKeptSentence =
    QStringLiteral("Transcript looks incomplete relative to meeting length — audio was kept for retry.");
// The platform's sound settings are named as a Linux desktop names them.
inline const QString silenceSentence = QStringLiteral(
    "Microphone recorded silence (no speech in the audio file). Check your desktop's Sound settings → Input, make "
    "sure the right mic is selected and isn’t muted, then start a new meeting.");
inline const QString noTextOutcome = QStringLiteral("Transcription finished with no text.");
inline const QString noTextSentence = noTextOutcome + QLatin1Char(' ') + audioSavedToReopen;
inline const QString standingTextKeptOutcome = QStringLiteral("The transcript was kept.");
inline const QString standingTextKeptSentence =
    QStringLiteral("The meeting model could not load; the transcript was kept.");

// Below this many words per second of active time a transcript looks incomplete.
inline constexpr double minimumWordsPerSecond = 0.5;

struct Request {
    bool checkCompleteness = true;
    bool restoreLiveSnapshot = false;
    bool skipDensityComparison = false;
    // The re-pass may not replace the snapshot whatever it holds: it ran on the small English model, and the
    // snapshot holds text in the meeting's own language from the multilingual model. As in the kept-live case,
    // nothing else happens and the audio stays.
    bool keepSnapshot = false;
    // The meeting's language line already says why the pass ran on the small English model and until when the
    // audio is kept (a Retry of a meeting in another language that ran on it again): the status line says only
    // what the line does not, neither the cause nor that the audio was kept.
    bool lineTellsWhy = false;
};

// The first half: which transcript stands.
struct Choice {
    bool restoreSnapshot = false;
    // The sentence that replaces the status line, if any.
    std::optional<QString> sentence;
    // The kept-live case: nothing else happens, the audio stays.
    bool stop = false;
};

Choice choose(const QList<TranscriptSegment>& snapshot, const QList<TranscriptSegment>& current, const Request& request);

// What the audio files tell the choice when the final transcript is empty.
struct AudioFacts {
    bool hasFiles = false;        // a files object exists
    bool anyAudioFile = false;    // the microphone or the system-audio file exists
    qint64 micSamples = 0;
    bool micSilent = false;       // both test windows of the microphone file are silent
    bool keptPastLeaving = false; // the audio awaits the meeting's language: it stays when the meeting is left
    bool lineTellsWhy = false;    // as Request::lineTellsWhy
};

enum class Ending {
    none,                   // nothing more to do
    checkpointSoon,         // audio stays; only the one-shot checkpoint write
    finalCheckpointAndDrop, // complete: final checkpoint, then the audio goes
};

struct Settlement {
    Ending ending = Ending::none;
    // When set, the new status line.
    std::optional<std::optional<QString>> statusLine;
};

// The second half, on the transcript after the choice (and its echo strip).
Settlement settle(qsizetype finalSegments, bool looksIncomplete, bool checkCompleteness, const AudioFacts& audio,
                  const std::optional<QString>& statusLine);

// Words as the splitter cuts them, so that a line of Chinese or Japanese counts its words, not as one.
qint64 wordCount(const QString& text);
qint64 wordCount(const QList<TranscriptSegment>& segments);
bool looksIncomplete(qint64 words, double activeDurationSeconds);
// The incomplete sentence added to a status line. A progress text is replaced rather than followed, because the
// completion clears progress texts and would take the notice with it.
QString withIncompleteSentence(const std::optional<QString>& statusLine, bool keptPastLeaving = false);
// A sentence added to a status line, as the incomplete one is.
QString followedBy(const std::optional<QString>& statusLine, const QString& sentence);
// The status line once the meeting's audio is deleted: every sentence above that says the audio was kept goes, the
// rest of the line stays; none when nothing is left.
std::optional<QString> withoutKeptAudio(const std::optional<QString>& statusLine);

}  // namespace FinalTranscriptChoice
}  // namespace vesk
