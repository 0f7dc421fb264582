#pragma once

#include "core/Async.h"

#include <QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>
#include <optional>

namespace vesk {

class MeetingRun;
class SpeakerDiarizationService;
class ThemSpeakerRegistry;
class Transcript;
struct DiarizationResult;

// The commit of recognised chunks to the meeting's transcript, for the live path and for finishing alike: a chunk's
// speakers told apart (or the telling skipped), its pieces labelled and committed; the remote results one after
// another in arrival order (the result chain, with where each one's stream stood before it while it waits for its
// labels); and whether the stopped meeting's final flush is still under way. The session owns one for its life, on
// the GUI thread, beside the transcript.
class ChunkCommitter : public QObject {
    Q_OBJECT
public:
    ChunkCommitter(MeetingRun& run, Transcript& transcript, ThemSpeakerRegistry& meSpeakers,
                   ThemSpeakerRegistry& themSpeakers, QObject* parent = nullptr);
    ~ChunkCommitter() override;

    // Default: the shared diarization service.
    void setDiarizationService(SpeakerDiarizationService& service) { m_diarization = &service; }
    SpeakerDiarizationService& diarization() const;
    // Diarization time-outs: live chunks and saved-audio batches.
    static double diarizationTimeoutSeconds(double chunkSeconds, bool live);

    // ---- What the live path tells it ----
    // Remote audio is heard: a microphone piece that repeats it is dropped or cut.
    void setRemoteAudioHeard(bool heard) { m_remoteAudioHeard = heard; }
    // Live chunks skip the telling apart of speakers while the recognisers lag this far behind.
    void setLiveBacklogSeconds(double seconds) { m_liveBacklogSeconds = seconds; }

    // ---- The commit ----
    // One piece with its speaker; `endSample`: where its audio ends in the stream's saved file, when known.
    void commit(const QString& text, const QString& speakerLabel, const QDateTime& date,
                std::optional<qint64> themSpeakerIndex, std::optional<qint64> meSpeakerIndex,
                std::optional<qint64> endSample = std::nullopt);
    // A recognised chunk, its speakers told apart first unless skipped; dropped when the meeting's work moved on
    // meanwhile.
    QCoro::Task<> commitDiarizedChunk(QString text, QVector<float> samples, QDateTime date, bool isThem, bool live,
                                      bool skipDiarization, std::optional<qint64> endSample = std::nullopt);
    // A saved-audio pass starts telling speakers apart afresh.
    void resetPassDiarizationSkip() { m_passGaveUpDiarization = false; }

    // ---- Remote results in arrival order ----
    // Queues a live remote chunk behind the ones before it, for the work current now; `streamReached` is where the
    // remote stream stood before it, which a checkpoint does not pass until the chunk has landed.
    void queueRemoteChunk(QString text, QVector<float> samples, QDateTime date, std::optional<qint64> endSample,
                          qint64 streamReached);
    // Where the remote stream stood before each chunk still waiting for its labels.
    const QMap<quint64, qint64>& remoteChunksUnderWay() const { return m_remoteUnderWay; }
    const std::optional<SharedTask<>>& remoteChain() const { return m_remoteChain; }
    // Hands over the chain (the links the final flush added), leaving none.
    std::optional<SharedTask<>> takeRemoteChain() { return std::exchange(m_remoteChain, std::nullopt); }
    // Cancels the chain; the chunks it held stop where they are.
    void cancelRemoteChain();
    // Cancels the chain and forgets the chunks under way (the transcript work they belong to was abandoned).
    void abandonRemoteResults();

    // ---- The final flush ----
    // The stopped meeting's recognisers flush what they still hold: those results are committed although the
    // meeting no longer records.
    void setFinalFlushUnderWay(bool underWay) { m_finalFlushUnderWay = underWay; }
    bool isFinalFlushUnderWay() const { return m_finalFlushUnderWay; }

private:
    void logSpeakerTurns(const DiarizationResult& result, const QMap<qint64, qint64>& sessionIndexes,
                         const QDateTime& date, bool isThem);

    MeetingRun& m_run;
    Transcript& m_transcript;
    ThemSpeakerRegistry& m_meSpeakers;
    ThemSpeakerRegistry& m_themSpeakers;
    SpeakerDiarizationService* m_diarization = nullptr;
    bool m_remoteAudioHeard = false;
    double m_liveBacklogSeconds = 0;
    // A saved-audio pass gave up telling speakers apart for the rest of its run.
    bool m_passGaveUpDiarization = false;
    bool m_finalFlushUnderWay = false;
    std::optional<SharedTask<>> m_remoteChain;
    QMap<quint64, qint64> m_remoteUnderWay;
    quint64 m_lastRemoteTicket = 0;
};

}  // namespace vesk
