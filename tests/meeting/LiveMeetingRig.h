#pragma once

#include "SpokenClip.h"
#include "platform/AudioSystem.h"
#include "platform/SpeakerDiarizer.h"
#include "platform/SpeechRecognizer.h"
#include "speech/speakers/SpeakerDiarizationService.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QVector>
#include <atomic>
#include <memory>
#include <optional>

namespace vesk::test {

// The texts of the clips a test plays, recognised by their sound: a chunk that overlaps clips (its loudness
// over time follows theirs) is answered with those clips' texts in their order, each clip once and each stretch of
// the chunk one clip's; a chunk that matches no clip is answered with nothing. Shared by every recogniser the factory makes, on the engines' worker threads.
class ClipLibrary {
public:
    // `samples` at 16 kHz.
    void add(const QString& text, const QVector<float>& samples);
    QString answer(const QVector<float>& chunk);
    int calls() const { return m_calls.load(); }
    // While set, every recognition hangs, as a recogniser stuck on a chunk does.
    std::atomic<bool> stalled{false};
    // Recognitions that have hung so far.
    std::atomic<int> stalledCalls{0};
    // Every clip may be answered once more: a pass over the saved audio hears them again.
    void forgetAnswers();
    // What each recognition was handed, and on which model.
    struct Heard {
        QString modelVariant;
        QString language;
        bool detectLanguage = false;
        bool operator==(const Heard&) const = default;
    };
    void noteHeard(Heard heard);
    QList<Heard> heard();

    // Loudness per 20 ms frame.
    static QVector<float> envelope(const QVector<float>& samples);
    // The best correlation of the clip's envelope with the chunk's over at least one second of overlap, or over
    // most of a clip shorter than that.
    static double overlapMatch(const QVector<float>& clipEnvelope, const QVector<float>& chunkEnvelope);
    // The same with the frame of the chunk where the clip then begins (negative: before the chunk).
    static std::pair<double, qsizetype> bestOverlap(const QVector<float>& clipEnvelope, const QVector<float>& chunkEnvelope);

private:
    struct Clip {
        QString text;
        QVector<float> envelope;
        bool answered = false;
    };
    QMutex m_lock;
    QList<Clip> m_clips;
    QList<Heard> m_heard;
    std::atomic<int> m_calls{0};
};

class ClipRecognizerFactory final : public SpeechRecognizerFactory {
public:
    explicit ClipRecognizerFactory(std::shared_ptr<ClipLibrary> clips) : m_clips(std::move(clips)) {}
    // While set, loading a model waits, as a large model being read does.
    std::atomic<bool> holdLoads{false};
    std::atomic<int> loadsWaiting{0};
    // Every load of these models fails, as a broken model's does. Set before the engines load.
    QStringList failingVariants;
    // Every load of these fails as a model's with a truncated file does.
    QStringList damagedVariants;
    // The variant of every load asked for, failed ones included.
    QStringList loads;
    // While set, a download waits; released, it fails as one whose host went away does.
    std::atomic<bool> holdDownloads{false};
    std::atomic<int> downloadsWaiting{0};
    QCoro::Task<std::shared_ptr<SpeechRecognizer>> create(RecognizerConfiguration configuration) override;
    QCoro::Task<QString> download(QString variant, QString downloadBase, bool useBackgroundSession,
                                  ModelRepository repository, std::optional<QString> token, QString endpoint,
                                  DownloadProgress progress) override;
    QCoro::Task<std::optional<qint64>> downloadSize(QString variant, ModelRepository repository,
                                                    std::optional<QString> token, QString endpoint) override;

private:
    std::shared_ptr<ClipLibrary> m_clips;
};

// A diarizer that finds one speaker talking through the whole buffer; telling voices apart is then left to the
// session's speaker registry, on the voices' own features.
class OneSpeakerDiarizerFactory final : public SpeakerDiarizerFactory {
public:
    QCoro::Task<std::shared_ptr<SpeakerDiarizationPipeline>> create(SpeakerDiarizerConfiguration configuration,
                                                                    SpeakerModelDownloadProgress progress) override;
};

// The real diarization engine with two switches a test turns while a meeting runs: no speaker found in any buffer
// (each live chunk then goes to the stream's fallback speaker, so live labels put every voice on one id), and
// buffers of at least a given length (the saved audio of a stretch, never one live chunk) held before they are
// diarized, so that a test acts while the labelling waits.
class SwitchableDiarizerFactory final : public SpeakerDiarizerFactory {
public:
    explicit SwitchableDiarizerFactory(std::shared_ptr<SpeakerDiarizerFactory> engine);

    struct Switches {
        std::atomic<bool> findNoSpeaker{false};
        // Buffers of this many samples or more wait while it is set; 0: none wait.
        std::atomic<qint64> holdFromSamples{0};
        std::atomic<int> held{0};
    };
    Switches& switches() { return *m_switches; }

    QCoro::Task<std::shared_ptr<SpeakerDiarizationPipeline>> create(SpeakerDiarizerConfiguration configuration,
                                                                    SpeakerModelDownloadProgress progress) override;

private:
    std::shared_ptr<SpeakerDiarizerFactory> m_engine;
    std::shared_ptr<Switches> m_switches = std::make_shared<Switches>();
};

// A diarization service's surroundings for tests: the given engine, models under `modelsRoot`, nothing logged.
SpeakerDiarizationService::Environment diarizationEnvironment(std::shared_ptr<SpeakerDiarizerFactory> factory,
                                                              QString modelsRoot);

// The desktop's real audio system with switches that make the microphone or the system audio fail the way a
// desktop without them does: a source that cannot be opened, a microphone that opens but will not start, and
// what the computer plays not being recordable.
class SwitchableAudioSystem final : public AudioSystem {
public:
    explicit SwitchableAudioSystem(AudioSystem& inner) : m_inner(inner) {}

    std::atomic<bool> microphoneUnreachable{false};
    std::atomic<bool> microphoneFailsToStart{false};
    std::atomic<bool> systemAudioRefused{false};

    std::unique_ptr<AudioCaptureStream> createInputStream(const AudioStreamFormat& bufferFormat) override;
    bool systemAudioCapturePermitted() override { return !systemAudioRefused && m_inner.systemAudioCapturePermitted(); }
    AudioQuery<QList<AudioDeviceInfo>> outputDevices() override { return m_inner.outputDevices(); }
    AudioQuery<quint32> defaultOutputDevice() override { return m_inner.defaultOutputDevice(); }
    AudioQuery<QString> deviceUID(quint32 deviceId) override { return m_inner.deviceUID(deviceId); }
    std::optional<QString> deviceName(quint32 deviceId) override { return m_inner.deviceName(deviceId); }
    QString statusText(int status) const override { return m_inner.statusText(status); }
    AudioQuery<AudioStreamFormat> outputCaptureFormat(quint32 deviceId) override
    {
        return m_inner.outputCaptureFormat(deviceId);
    }
    AudioQuery<std::unique_ptr<AudioCaptureStream>> createOutputCaptureStream(
        quint32 deviceId, const AudioStreamFormat& bufferFormat) override
    {
        return m_inner.createOutputCaptureStream(deviceId, bufferFormat);
    }

    static inline const QString microphoneStartError = QStringLiteral("The microphone did not start");

private:
    AudioSystem& m_inner;
};

}  // namespace vesk::test
