#pragma once

#include "meeting/speakers/ArchiveSpeakerMapping.h"
#include "meeting/speakers/KeptSpeakerNames.h"
#include "meeting/transcript/TranscriptPersistence.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <memory>
#include <optional>

namespace vesk {

class SpeakerNameCarry;

// What the speaker relabel stage works with: the transcript it labels, the two speaker registries, the
// diarization engine and the progress texts.
class SpeakerLabellingWork {
public:
    virtual ~SpeakerLabellingWork() = default;
    virtual bool isCurrent() const = 0;
    virtual QList<TranscriptSegment> segments() const = 0;
    // How the lines it labels were dated: a pass's, while they stand in place of the live ones until the pass's
    // transcript is chosen.
    virtual LineTimes::Dating linesDating() const = 0;
    virtual void setSegments(const QList<TranscriptSegment>& segments) = 0;
    virtual ThemSpeakerRegistry& meRegistry() = 0;
    virtual ThemSpeakerRegistry& themRegistry() = 0;
    // True once the diarization model is ready, within the limit.
    virtual QCoro::Task<bool> waitForModel(double limitSeconds) = 0;
    // One window's diarization under its time-out; none after a time-out or failure.
    virtual QCoro::Task<std::optional<DiarizationResult>> diarize(QVector<float> samples, double timeoutSeconds) = 0;
    // Shows a text in the status line and the interim line.
    virtual void showStatus(const QString& text) = 0;
    virtual void log(const QString& line) = 0;
    // The speaker model was not ready: say so (labels kept).
    virtual void modelNotReady() = 0;
    // Relabels every segment of the stream from the registries.
    virtual void relabelStream(ArchivedPCMStream stream) = 0;
    // Echo strip, coalescing, registries and labels over the whole transcript.
    virtual void tidyTranscript() = 0;
    // Clears "Labelling…" and "Loading speaker…" texts from both lines.
    virtual void clearLabellingTexts() = 0;
    // The names of remote speakers kept when the work began, before any of its text was cleared.
    virtual KeptSpeakerNames keptNames() const = 0;
    // Says on the status line which names the user should look at again.
    virtual void showNamesNotice(const QString& text) = 0;
    // Where the carry of the remote speakers stands: once the registry was reset through it and after each window
    // it followed. A name given meanwhile is written as the labelling would leave it if it ended then, and goes to
    // the person of before the turns the carry heard (under their session ids) lie in.
    virtual void carrying(const SpeakerNameCarry& names) = 0;
    // The remote speakers the labelling left on the lines, each with a voice it told apart: a later labelling of
    // the meeting that hears fewer voices over their lines leaves them as they are.
    virtual void keepToldApart(const QSet<qint64>& ids) = 0;
};

// Labels the speakers of a stopped meeting again from its saved audio, on the real diarization engine.
namespace ArchiveSpeakerLabelling {

inline constexpr double speakerModelWaitSeconds = 20;
inline const QString modelTimeoutLine = QStringLiteral("archive_diarize_load_timeout_or_failed keeping_asr_text");

// The whole stage: wait for the model, diarize the microphone then the system audio, apply the labels.
QCoro::Task<> run(std::optional<TranscriptPersistence> persistence, std::optional<QDateTime> recordedAt,
                  std::shared_ptr<SpeakerLabellingWork> work);

// One stream's saved audio in 480-second windows. Its registry is reset before the first window, through `names`
// where they are carried across the reset (kept alive by the caller until the task ends).
QCoro::Task<> diarizeStream(ArchivedPCMStream stream, TranscriptPersistence persistence, QDateTime recordedAt,
                            std::shared_ptr<SpeakerLabellingWork> work, SpeakerNameCarry* names = nullptr);

// "<label>=<segments>" per label, sorted as plain text, joined by ",".
QString labelSummary(const QList<TranscriptSegment>& segments);
// The summary line and texts after the labels are applied.
void applyLabels(SpeakerLabellingWork& work);

}  // namespace ArchiveSpeakerLabelling
}  // namespace vesk
