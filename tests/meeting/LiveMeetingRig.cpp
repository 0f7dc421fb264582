#include "LiveMeetingRig.h"

#include "core/Error.h"
#include "platform/ModelFilesDamagedError.h"
#include "platform/ModelHostUnreachableError.h"

#include <QCoroTimer>
#include <QMutexLocker>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <thread>

namespace vesk::test {

namespace {

constexpr int envelopeFrame = 320;        // 20 ms at 16 kHz
constexpr int minimumOverlapFrames = 50;  // one second
// A clip too short for a second of overlap (a one-word answer) is heard where most of it lies in the chunk, and only
// where it matches closely: a loudness curve that short is found at 0.8 in many a syllable of other speech.
constexpr double shortClipOverlapShare = 0.8;
constexpr double matchThreshold = 0.8;
constexpr double shortClipMatchThreshold = 0.9;
constexpr int framePhases = 4;  // 5 ms apart

class ClipRecognizer final : public SpeechRecognizer {
public:
    ClipRecognizer(std::shared_ptr<ClipLibrary> clips, QString modelVariant)
        : m_clips(std::move(clips)), m_modelVariant(std::move(modelVariant))
    {
    }
    QCoro::Task<QList<RecognitionResult>> transcribe(QVector<float> samples, RecognitionOptions options) override
    {
        m_clips->noteHeard({m_modelVariant, options.language, options.detectLanguage});
        if (m_clips->stalled)
            ++m_clips->stalledCalls;
        while (m_clips->stalled) {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(20);
            co_await qCoro(pause).waitForTimeout();
        }
        RecognitionResult result;
        result.text = m_clips->answer(samples);
        co_return QList<RecognitionResult>{result};
    }
    const SpeechTokenizer* tokenizer() const override { return nullptr; }

private:
    std::shared_ptr<ClipLibrary> m_clips;
    QString m_modelVariant;
};

class OneSpeakerPipeline final : public SpeakerDiarizationPipeline {
public:
    QString modelFolder() const override { return {}; }
    DiarizationResult diarize(const QVector<float>& samples, const DiarizationOptions&, const DiarizationProgress&,
                              const DiarizationCancelFlag&) const override
    {
        return {{DiarizedSegment{{0}, 0.0f, float(samples.size()) / 16000.0f}}, 1};
    }
};

class SwitchablePipeline final : public SpeakerDiarizationPipeline {
public:
    SwitchablePipeline(std::shared_ptr<SpeakerDiarizationPipeline> engine,
                       std::shared_ptr<SwitchableDiarizerFactory::Switches> switches)
        : m_engine(std::move(engine)), m_switches(std::move(switches))
    {
    }
    QString modelFolder() const override { return m_engine->modelFolder(); }
    DiarizationResult diarize(const QVector<float>& samples, const DiarizationOptions& options,
                              const DiarizationProgress& progress, const DiarizationCancelFlag& cancelled) const override
    {
        const auto holds = [&] {
            const qint64 from = m_switches->holdFromSamples.load();
            return from > 0 && samples.size() >= from && !(cancelled && cancelled->load());
        };
        if (holds()) {
            ++m_switches->held;
            while (holds())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (m_switches->findNoSpeaker)
            return {};
        return m_engine->diarize(samples, options, progress, cancelled);
    }

private:
    std::shared_ptr<SpeakerDiarizationPipeline> m_engine;
    std::shared_ptr<SwitchableDiarizerFactory::Switches> m_switches;
};

// A stream that cannot reach its source, or that reaches it and then refuses to start.
class BrokenMicrophone final : public AudioCaptureStream {
public:
    BrokenMicrophone(AudioStreamFormat format, bool reachable) : m_format(format), m_reachable(reachable) {}
    AudioStreamFormat sourceFormat() override { return m_reachable ? m_format : AudioStreamFormat{}; }
    AudioStreamFormat bufferFormat() const override { return m_format; }
    void installTap(BufferHandler, int) override {}
    void removeTap() override {}
    void start() override { throw AudioStreamError(SwitchableAudioSystem::microphoneStartError, -1); }
    void stop() override {}
    bool isRunning() override { return false; }
    bool setVoiceProcessingEnabled(bool) override { return false; }

private:
    AudioStreamFormat m_format;
    bool m_reachable;
};

}  // namespace

void ClipLibrary::add(const QString& text, const QVector<float>& samples)
{
    QMutexLocker guard(&m_lock);
    m_clips.append({text, envelope(samples)});
}

void ClipLibrary::forgetAnswers()
{
    QMutexLocker guard(&m_lock);
    for (Clip& clip : m_clips)
        clip.answered = false;
}

void ClipLibrary::noteHeard(Heard heard)
{
    QMutexLocker guard(&m_lock);
    m_heard.append(std::move(heard));
}

QList<ClipLibrary::Heard> ClipLibrary::heard()
{
    QMutexLocker guard(&m_lock);
    return m_heard;
}

QString ClipLibrary::answer(const QVector<float>& chunk)
{
    ++m_calls;
    // The chunk's loudness frames from a few starts within its first frame, each clip matched at its best one. Where
    // the chunk's frames fall in a clip's is chance (the capture's buffers, the gate's frames); half a frame off, each
    // frame blurs two of the clip's, and a clip shorter than a second, told by few frames and held to the closer
    // match, is then missed.
    std::array<QVector<float>, framePhases> chunkEnvelopes;
    for (int phase = 0; phase < framePhases; ++phase)
        chunkEnvelopes[std::size_t(phase)] = envelope(chunk.mid(qsizetype(phase) * envelopeFrame / framePhases));
    const QVector<float>& chunkEnvelope = chunkEnvelopes[0];
    QMutexLocker guard(&m_lock);
    struct Found {
        double match;
        qsizetype from;  // the frames of the chunk the clip lies in
        qsizetype to;
        Clip* clip;
    };
    QList<Found> found;
    for (Clip& clip : m_clips) {
        if (clip.answered)
            continue;
        std::pair<double, qsizetype> best = bestOverlap(clip.envelope, chunkEnvelope);
        for (int phase = 1; phase < framePhases; ++phase)
            best = std::max(best, bestOverlap(clip.envelope, chunkEnvelopes[std::size_t(phase)]));
        const auto [match, shift] = best;
        const double threshold = clip.envelope.size() < minimumOverlapFrames ? shortClipMatchThreshold : matchThreshold;
        if (match >= threshold)
            found.append({match, std::max<qsizetype>(0, shift),
                          std::min(chunkEnvelope.size(), shift + clip.envelope.size()), &clip});
    }
    // A stretch of sound is one clip's: where clips are found over most of the same frames, the closest match holds
    // them, as a short word is found again inside a longer answer of the same rhythm.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.match > b.match; });
    QList<Found> heard;
    for (const Found& candidate : found) {
        const bool taken = std::any_of(heard.begin(), heard.end(), [&](const Found& kept) {
            const qsizetype shared = std::min(kept.to, candidate.to) - std::max(kept.from, candidate.from);
            return 2 * shared > std::min(kept.to - kept.from, candidate.to - candidate.from);
        });
        if (!taken)
            heard.append(candidate);
    }
    // Every clip the chunk holds and no earlier chunk answered, in the order they were spoken in it.
    std::stable_sort(heard.begin(), heard.end(), [](const Found& a, const Found& b) { return a.from < b.from; });
    QStringList texts;
    for (const Found& each : heard) {
        each.clip->answered = true;
        texts.append(each.clip->text);
    }
    return texts.join(QLatin1Char(' '));
}

QVector<float> ClipLibrary::envelope(const QVector<float>& samples)
{
    QVector<float> result;
    for (qsizetype start = 0; start + envelopeFrame <= samples.size(); start += envelopeFrame) {
        double energy = 0;
        for (int i = 0; i < envelopeFrame; ++i)
            energy += double(samples[start + i]) * samples[start + i];
        result.append(float(std::sqrt(energy / envelopeFrame)));
    }
    return result;
}

double ClipLibrary::overlapMatch(const QVector<float>& clip, const QVector<float>& chunk)
{
    return bestOverlap(clip, chunk).first;
}

std::pair<double, qsizetype> ClipLibrary::bestOverlap(const QVector<float>& clip, const QVector<float>& chunk)
{
    const qsizetype m = clip.size(), n = chunk.size();
    const qsizetype needed = std::max<qsizetype>(
        1, std::min<qsizetype>(minimumOverlapFrames, qsizetype(std::ceil(shortClipOverlapShare * double(m)))));
    double best = -1;
    qsizetype bestShift = 0;
    // shift: where the clip's first frame lies in the chunk (negative: the clip began before the chunk).
    for (qsizetype shift = -(m - needed); shift <= n - needed; ++shift) {
        const qsizetype from = std::max<qsizetype>(0, shift), to = std::min(n, shift + m);
        if (to - from < needed)
            continue;
        double sc = 0, sx = 0, scc = 0, sxx = 0, scx = 0;
        for (qsizetype i = from; i < to; ++i) {
            const double c = clip[i - shift], x = chunk[i];
            sc += c, sx += x, scc += c * c, sxx += x * x, scx += c * x;
        }
        const double count = double(to - from);
        const double covariance = scx - sc * sx / count;
        const double spread = std::sqrt((scc - sc * sc / count) * (sxx - sx * sx / count));
        if (spread > 1e-12 && covariance / spread > best) {
            best = covariance / spread;
            bestShift = shift;
        }
    }
    return {best, bestShift};
}

QCoro::Task<std::shared_ptr<SpeechRecognizer>> ClipRecognizerFactory::create(RecognizerConfiguration configuration)
{
    loads.append(configuration.modelVariant);
    if (failingVariants.contains(configuration.modelVariant))
        throw Error(QStringLiteral("The %1 model will not load.").arg(configuration.modelVariant));
    if (damagedVariants.contains(configuration.modelVariant))
        throw ModelFilesDamagedError(QStringLiteral("The model file %1/TextDecoder.mlmodelc/model.safetensors is "
                                                    "truncated.").arg(configuration.modelFolder.value_or(QString())));
    if (holdLoads) {
        ++loadsWaiting;
        while (holdLoads) {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(20);
            co_await qCoro(pause).waitForTimeout();
        }
        --loadsWaiting;
    }
    co_return std::make_shared<ClipRecognizer>(m_clips, configuration.modelVariant);
}

QCoro::Task<QString> ClipRecognizerFactory::download(QString, QString, bool, ModelRepository, std::optional<QString>,
                                                     QString, DownloadProgress)
{
    if (holdDownloads) {
        ++downloadsWaiting;
        while (holdDownloads) {
            QTimer pause;
            pause.setSingleShot(true);
            pause.start(20);
            co_await qCoro(pause).waitForTimeout();
        }
        --downloadsWaiting;
        throw ModelHostUnreachableError(QStringLiteral("The model host could not be reached."));
    }
    throw Error(QStringLiteral("The live meeting tests install their models; nothing is downloaded."));
    co_return QString();
}

QCoro::Task<std::optional<qint64>> ClipRecognizerFactory::downloadSize(QString, ModelRepository, std::optional<QString>,
                                                                       QString)
{
    // Nothing is downloaded here, so there is no size to announce.
    co_return std::nullopt;
}

QCoro::Task<std::shared_ptr<SpeakerDiarizationPipeline>> OneSpeakerDiarizerFactory::create(
    SpeakerDiarizerConfiguration, SpeakerModelDownloadProgress)
{
    co_return std::make_shared<OneSpeakerPipeline>();
}

SwitchableDiarizerFactory::SwitchableDiarizerFactory(std::shared_ptr<SpeakerDiarizerFactory> engine)
    : m_engine(std::move(engine))
{
}

QCoro::Task<std::shared_ptr<SpeakerDiarizationPipeline>> SwitchableDiarizerFactory::create(
    SpeakerDiarizerConfiguration configuration, SpeakerModelDownloadProgress progress)
{
    std::shared_ptr<SpeakerDiarizationPipeline> engine = co_await m_engine->create(std::move(configuration), std::move(progress));
    co_return std::make_shared<SwitchablePipeline>(std::move(engine), m_switches);
}

SpeakerDiarizationService::Environment diarizationEnvironment(std::shared_ptr<SpeakerDiarizerFactory> factory,
                                                              QString modelsRoot)
{
    SpeakerDiarizationService::Environment environment;
    environment.factory = std::move(factory);
    environment.modelsRoot = [modelsRoot] { return modelsRoot; };
    environment.resolveModelFolders = [] {};
    environment.storedModelFolder = [] { return std::optional<QString>(); };
    environment.speakerModelFolder = [] { return std::optional<QString>(); };
    environment.rememberModelFolder = [](const QString&) {};
    environment.logLifecycle = [](const QString&) {};
    return environment;
}

std::unique_ptr<AudioCaptureStream> SwitchableAudioSystem::createInputStream(const AudioStreamFormat& bufferFormat)
{
    if (microphoneUnreachable || microphoneFailsToStart)
        return std::make_unique<BrokenMicrophone>(bufferFormat, !microphoneUnreachable);
    return m_inner.createInputStream(bufferFormat);
}

}  // namespace vesk::test
