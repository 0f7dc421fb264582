#include "platform/linux/X11ScreenCaptureRecorder.h"

#include "platform/AudioSystem.h"
#include "platform/MediaFileProbe.h"
#include "platform/linux/FfmpegTakeWriter.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11ScreenGrabber.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <chrono>
#include <condition_variable>

namespace vesk {

Q_LOGGING_CATEGORY(lcScreenCapture, "ScreenCapture", QtInfoMsg)

namespace {

constexpr int kFramesPerAudioBuffer = 960;  // 20 ms at 48 kHz
// Sound waiting for the capture thread, at most: a stalled encoder drops the oldest rather than growing.
constexpr size_t kMostPendingSamples = size_t(FfmpegTakeWriter::audioSampleRate) * FfmpegTakeWriter::audioChannels * 10;
// Accepted at once: a video track and more than this many bytes.
constexpr qint64 kPlayableBytes = 10000;
// Accepted without a video track the probe can see.
constexpr qint64 kLargeEnoughBytes = 100000;
const QString kInterrupted = QStringLiteral("Screen capture stopped unexpectedly. Press Stop to save whatever was recorded.");
const QString kNoVideo = QStringLiteral(
    "No screen video was captured. Check Screen Recording permission for Vesk Assistant, then try again.");

AudioStreamFormat soundFormat()
{
    AudioStreamFormat format;
    format.sampleRate = FfmpegTakeWriter::audioSampleRate;
    format.channels = FfmpegTakeWriter::audioChannels;
    format.encoding = AudioSampleEncoding::float32;
    format.interleaved = true;
    return format;
}

void appendBounded(std::vector<float>& queue, const QByteArray& bytes)
{
    const auto* samples = reinterpret_cast<const float*>(bytes.constData());
    queue.insert(queue.end(), samples, samples + bytes.size() / qsizetype(sizeof(float)));
    if (queue.size() > kMostPendingSamples)
        queue.erase(queue.begin(), queue.begin() + qsizetype(queue.size() - kMostPendingSamples));
}

}  // namespace

struct X11ScreenCaptureRecorder::Take {
    X11ScreenGrabber grabber;
    FfmpegTakeWriter writer;
    std::unique_ptr<AudioCaptureStream> systemSound;
    std::unique_ptr<AudioCaptureStream> microphone;
    std::thread thread;
    std::atomic<bool> stopRequested{false};
    std::mutex wakeLock;
    std::condition_variable wake;
    int framesPerSecond = 15;
    bool writerOpened = false;
    bool writerBroken = false;
};

// Reopened when the next still is of another region or the server stopped answering; one still at a time.
struct X11ScreenCaptureRecorder::StillGrabber {
    std::mutex lock;
    X11ScreenGrabber grabber;
    std::optional<QRect> openFrame;
};

X11ScreenCaptureRecorder::X11ScreenCaptureRecorder(AudioSystem& audio, MediaFileProbe& probe, QObject* parent)
    : ScreenCaptureRecorder(parent), m_audio(audio), m_probe(probe), m_stills(std::make_shared<StillGrabber>())
{
    m_wallClock.start();
}

X11ScreenCaptureRecorder::~X11ScreenCaptureRecorder()
{
    if (m_take)
        finishTake(std::move(m_take));
}

void X11ScreenCaptureRecorder::setEncoderTuning(const QString& preset, int threads)
{
    m_preset = preset;
    m_threads = threads;
}

QString X11ScreenCaptureRecorder::unavailableReason() const
{
    if (X11Connection::isWaylandSession())
        return QLatin1String(unavailablePrefix)
               + QStringLiteral("this is a Wayland session, where a program cannot record the screen this way yet.");
    if (!X11Connection::shared().display())
        return QLatin1String(unavailablePrefix) + X11Connection::shared().error();
    return {};
}

QCoro::Task<QList<CaptureDisplay>> X11ScreenCaptureRecorder::shareableDisplays()
{
    const QString unavailable = unavailableReason();
    if (!unavailable.isEmpty())
        throw Error(unavailable);
    auto query = QtConcurrent::run([]() -> std::pair<QList<CaptureDisplay>, QString> {
        try {
            return {X11ScreenGrabber::monitors(), QString()};
        } catch (const Error& error) {
            return {{}, error.description()};
        }
    });
    const auto answer = co_await query;
    if (!answer.second.isEmpty())
        throw Error(answer.second);
    QList<CaptureDisplay> displays = answer.first;
    co_return displays;
}

QString X11ScreenCaptureRecorder::openTake(Take& take, const CaptureDisplay& display, const CaptureSettings& settings,
                                          const QList<quint32>& excludedWindows)
{
    if (!take.grabber.open(display.frame, excludedWindows))
        return take.grabber.error();
    if (!take.grabber.error().isEmpty())
        qCWarning(lcScreenCapture).noquote() << take.grabber.error();
    if (const QString failure = startAudio(take, settings.includeMicrophone); !failure.isEmpty())
        return failure;
    TakeEncoding encoding;
    encoding.size = outputSize(display.frame.width(), display.frame.height(), settings.longEdge);
    encoding.framesPerSecond = settings.framesPerSecond;
    encoding.withAudio = true;
    encoding.preset = m_preset;
    encoding.threads = m_threads;
    if (!take.writer.open(*m_outputURL, encoding))
        return QStringLiteral("Could not start screen file recorder: ") + take.writer.error();
    take.writerOpened = true;
    qCInfo(lcScreenCapture).noquote() << QStringLiteral("Recording started %1x%2 @%3fps")
                                             .arg(encoding.size.width()).arg(encoding.size.height())
                                             .arg(encoding.framesPerSecond)
                                      << (encoding.withAudio ? "with sound" : "without sound");
    return {};
}

QString X11ScreenCaptureRecorder::startAudio(Take& take, bool includeMicrophone)
{
    // A take without the sound it was asked for is a failure the user must hear of at the start, not a silent
    // file found later: no stream is left running when one of them cannot start.
    const AudioQuery<quint32> output = m_audio.defaultOutputDevice();
    if (!output.value)
        return output.status != 0 ? AudioStreamError(QStringLiteral("Could not connect to the audio server"), output.status).description()
                                  : QStringLiteral("There is no sound output whose sound could be recorded.");
    AudioQuery<std::unique_ptr<AudioCaptureStream>> stream = m_audio.createOthersOutputCaptureStream(*output.value, soundFormat());
    if (!stream.value)
        return AudioStreamError(QStringLiteral("Could not create the audio capture stream"), stream.status).description();
    take.systemSound = std::move(*stream.value);
    take.systemSound->installTap([this](AudioInputBuffer buffer) { onSystemAudio(buffer.bytes); }, kFramesPerAudioBuffer);
    if (includeMicrophone) {
        take.microphone = m_audio.createInputStream(soundFormat());
        take.microphone->installTap([this](AudioInputBuffer buffer) { onMicrophoneAudio(buffer.bytes); },
                                    kFramesPerAudioBuffer);
    }
    for (auto* started : {&take.systemSound, &take.microphone}) {
        if (!*started)
            continue;
        try {
            (*started)->start();
        } catch (const Error& error) {
            qCWarning(lcScreenCapture).noquote() << "A sound of the take could not start:" << error.description();
            return error.description();
        }
    }
    return {};
}

QCoro::Task<> X11ScreenCaptureRecorder::start(CaptureDisplay display, QList<quint32> excludedWindows,
                                              CaptureSettings settings)
{
    const QString unavailable = unavailableReason();
    if (!unavailable.isEmpty())
        throw Error(unavailable);
    if (m_take) {
        auto previous = QtConcurrent::run([this, take = m_take.release()] { return finishTake(std::unique_ptr<Take>(take)); });
        co_await previous;
    }
    {
        std::lock_guard lock(m_lock);
        m_isRecording = false;
        m_isPaused = false;
        m_videoFrameCount = m_micSampleCount = m_systemSampleCount = m_droppedVideoFrameCount = 0;
        m_lastVideoFrameAtMs.reset();
        m_streamInterruptedMessage.reset();
        m_writerFailedMessage.reset();
        m_recordedBeforeMs = 0;
        m_stretchStartedAtMs.reset();
        m_pendingSound.clear();
        m_pendingMicrophone.clear();
    }
    m_outputURL = QDir(settings.outputFolder)
                      .filePath(QStringLiteral("vesk-screen-%1.mp4").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    QFile::remove(*m_outputURL);
    auto take = std::make_shared<std::unique_ptr<Take>>(std::make_unique<Take>());
    (*take)->framesPerSecond = settings.framesPerSecond;
    QPointer<X11ScreenCaptureRecorder> self(this);
    auto opening = QtConcurrent::run([this, take, display, settings, excludedWindows] {
        return openTake(**take, display, settings, excludedWindows);
    });
    const QString failure = co_await opening;
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        auto closing = QtConcurrent::run([this, take] { return finishTake(std::move(*take)); });
        co_await closing;
        throw ScreenCaptureRecorderError(ScreenCaptureRecorderError::Kind::writerFailed, failure);
    }
    m_take = std::move(*take);
    {
        std::lock_guard lock(m_lock);
        m_isRecording = true;
        m_stretchStartedAtMs = m_wallClock.elapsed();
    }
    Take* running = m_take.get();
    m_take->thread = std::thread([this, running] { captureLoop(running); });
}

double X11ScreenCaptureRecorder::recordedSecondsLocked() const
{
    qint64 ms = m_recordedBeforeMs;
    if (m_stretchStartedAtMs)
        ms += m_wallClock.elapsed() - *m_stretchStartedAtMs;
    return double(ms) / 1000.0;
}

void X11ScreenCaptureRecorder::captureLoop(Take* take)
{
    const auto period = std::chrono::microseconds(1'000'000 / take->framesPerSecond);
    auto next = std::chrono::steady_clock::now();
    bool grabbing = true;
    std::vector<float> sound;
    while (!take->stopRequested) {
        {
            std::unique_lock wakeLock(take->wakeLock);
            take->wake.wait_until(wakeLock, next, [take] { return take->stopRequested.load(); });
        }
        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (next < now)
            next = now;  // behind: skip the frames that were missed instead of bursting
        if (take->stopRequested)
            break;
        qint64 frameIndex = -1;
        std::uint64_t pausesBefore = 0;
        {
            std::lock_guard lock(m_lock);
            if (m_isPaused)
                continue;
            frameIndex = qint64(recordedSecondsLocked() * take->framesPerSecond);
            pausesBefore = m_pauses;
            sound.swap(m_pendingSound);
        }
        if (take->writerBroken)
            continue;
        bool written = take->writer.writeAudio(sound.data(), int(sound.size() / FfmpegTakeWriter::audioChannels));
        sound.clear();
        if (grabbing) {
            GrabbedPicture picture;
            if (take->grabber.grab(picture)) {
                bool pausedMeanwhile = false;
                {
                    std::lock_guard lock(m_lock);
                    // A pause that came while the picture was taken may already have changed the screen: the
                    // picture may show the paused stretch, which stays out of the take.
                    pausedMeanwhile = m_pauses != pausesBefore;
                    if (!pausedMeanwhile) {
                        ++m_videoFrameCount;
                        m_lastVideoFrameAtMs = m_wallClock.elapsed();
                    }
                }
                if (!pausedMeanwhile)
                    written = take->writer.writePicture(picture, frameIndex) && written;
            } else {
                grabbing = false;
                reportInterruption(kInterrupted);
            }
        }
        if (!written) {
            take->writerBroken = true;
            reportWriterFailure(QStringLiteral("Screen file recorder failed (%1). Press Stop to salvage what we can.")
                                    .arg(take->writer.error()));
        }
    }
}

void X11ScreenCaptureRecorder::onSystemAudio(const QByteArray& bytes)
{
    std::lock_guard lock(m_lock);
    if (!m_isRecording || m_isPaused)
        return;
    ++m_systemSampleCount;
    const size_t start = m_pendingSound.size();
    appendBounded(m_pendingSound, bytes);
    // The microphone is mixed in as far as it has kept up with the computer's sound.
    const size_t mixable = std::min(m_pendingMicrophone.size(), m_pendingSound.size() - std::min(start, m_pendingSound.size()));
    for (size_t i = 0; i < mixable; ++i)
        m_pendingSound[start + i] = std::clamp(m_pendingSound[start + i] + m_pendingMicrophone[i], -1.0f, 1.0f);
    m_pendingMicrophone.erase(m_pendingMicrophone.begin(), m_pendingMicrophone.begin() + qsizetype(mixable));
}

void X11ScreenCaptureRecorder::onMicrophoneAudio(const QByteArray& bytes)
{
    std::lock_guard lock(m_lock);
    if (!m_isRecording || m_isPaused)
        return;
    ++m_micSampleCount;
    appendBounded(m_pendingMicrophone, bytes);
}

void X11ScreenCaptureRecorder::reportInterruption(const QString& message)
{
    {
        std::lock_guard lock(m_lock);
        m_streamInterruptedMessage = message;
    }
    qCWarning(lcScreenCapture).noquote() << "interrupted:" << message;
    QMetaObject::invokeMethod(this, [this, message] { emit streamInterrupted(message); }, Qt::QueuedConnection);
}

void X11ScreenCaptureRecorder::reportWriterFailure(const QString& message)
{
    {
        std::lock_guard lock(m_lock);
        if (m_writerFailedMessage)
            return;
        m_writerFailedMessage = message;
    }
    qCWarning(lcScreenCapture).noquote() << message;
    QMetaObject::invokeMethod(this, [this, message] { emit streamInterrupted(message); }, Qt::QueuedConnection);
}

void X11ScreenCaptureRecorder::pause()
{
    std::lock_guard lock(m_lock);
    if (!m_isRecording || m_isPaused)
        return;
    m_isPaused = true;
    ++m_pauses;
    if (m_stretchStartedAtMs)
        m_recordedBeforeMs += m_wallClock.elapsed() - *m_stretchStartedAtMs;
    m_stretchStartedAtMs.reset();
    // What the sound threads handed over before the pause still belongs to the take; what follows does not.
}

void X11ScreenCaptureRecorder::resume()
{
    std::lock_guard lock(m_lock);
    if (!m_isRecording || !m_isPaused)
        return;
    m_isPaused = false;
    m_stretchStartedAtMs = m_wallClock.elapsed();
}

ScreenCaptureHealth X11ScreenCaptureRecorder::healthSnapshot() const
{
    std::lock_guard lock(m_lock);
    ScreenCaptureHealth health;
    health.isRecording = m_isRecording;
    health.isPaused = m_isPaused;
    health.videoFrameCount = m_videoFrameCount;
    health.micSampleCount = m_micSampleCount;
    health.systemSampleCount = m_systemSampleCount;
    health.droppedVideoFrameCount = m_droppedVideoFrameCount;
    if (m_lastVideoFrameAtMs)
        health.secondsSinceLastVideoFrame = double(m_wallClock.elapsed() - *m_lastVideoFrameAtMs) / 1000.0;
    health.streamInterruptedMessage = m_streamInterruptedMessage;
    health.writerFailedMessage = m_writerFailedMessage;
    return health;
}

std::optional<QString> X11ScreenCaptureRecorder::outputURL() const
{
    return m_outputURL;
}

QCoro::Task<QImage> X11ScreenCaptureRecorder::snapshot(CaptureDisplay display, QSize size)
{
    const QString unavailable = unavailableReason();
    if (!unavailable.isEmpty())
        throw Error(unavailable);
    if (display.frame.isEmpty() || size.isEmpty())
        throw Error(QStringLiteral("The display has no picture to show."));
    auto take = QtConcurrent::run([stills = m_stills, frame = display.frame, size]() -> std::pair<QImage, QString> {
        std::lock_guard guard(stills->lock);
        if (stills->openFrame != frame) {
            stills->openFrame.reset();
            if (!stills->grabber.open(frame))
                return {QImage(), stills->grabber.error()};
            stills->openFrame = frame;
        }
        GrabbedPicture picture;
        if (!stills->grabber.grab(picture)) {
            stills->openFrame.reset();
            return {QImage(), QStringLiteral("The screen could not be grabbed.")};
        }
        const QImage whole(picture.pixels, picture.width, picture.height, picture.stride, QImage::Format_RGB32);
        QImage still = whole.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        still.detach();  // at the display's own size the scaling hands back the shared picture itself
        return {still, QString()};
    });
    const auto answer = co_await take;
    if (!answer.second.isEmpty())
        throw Error(answer.second);
    QImage still = answer.first;
    co_return still;
}

QString X11ScreenCaptureRecorder::finishTake(std::unique_ptr<Take> take)
{
    if (!take)
        return {};
    take->stopRequested = true;
    take->wake.notify_all();
    if (take->thread.joinable())
        take->thread.join();
    for (auto* stream : {&take->systemSound, &take->microphone}) {
        if (*stream) {
            (*stream)->removeTap();
            (*stream)->stop();
        }
    }
    std::vector<float> rest;
    {
        std::lock_guard lock(m_lock);
        rest.swap(m_pendingSound);
    }
    // A take that failed to open has no file to finish.
    if (!take->writerOpened)
        return {};
    if (!take->writerBroken)
        take->writer.writeAudio(rest.data(), int(rest.size() / FfmpegTakeWriter::audioChannels));
    return take->writer.finish() ? QString() : take->writer.error();
}

QCoro::Task<ScreenRecordingOutputs> X11ScreenCaptureRecorder::stop()
{
    std::optional<QString> message;
    qint64 frames = 0;
    bool wasRecording = false;
    {
        std::lock_guard lock(m_lock);
        wasRecording = m_isRecording;
        message = m_streamInterruptedMessage ? m_streamInterruptedMessage : m_writerFailedMessage;
        frames = m_videoFrameCount;
    }
    if (!wasRecording && !m_outputURL)
        throw ScreenCaptureRecorderError(ScreenCaptureRecorderError::Kind::notReady);
    {
        std::lock_guard lock(m_lock);
        m_isRecording = false;
        m_isPaused = false;
    }
    QPointer<X11ScreenCaptureRecorder> self(this);
    if (m_take) {
        auto finishing = QtConcurrent::run([this, take = m_take.release()] { return finishTake(std::unique_ptr<Take>(take)); });
        const QString failure = co_await finishing;
        if (!failure.isEmpty())
            qCWarning(lcScreenCapture).noquote() << "finishing the file:" << failure;
    }
    if (!self)
        throw ScreenCaptureRecorderError(ScreenCaptureRecorderError::Kind::notReady);
    if (!m_outputURL)
        throw ScreenCaptureRecorderError(ScreenCaptureRecorderError::Kind::writerFailed, QStringLiteral("Missing output file"));
    const QString file = *m_outputURL;
    const qint64 bytes = QFileInfo(file).size();
    const auto media = m_probe.inspect(file);
    const int tracks = media ? media->videoTracks : 0;
    const bool playable = (tracks > 0 && bytes > kPlayableBytes) || bytes > kLargeEnoughBytes;
    qCInfo(lcScreenCapture).noquote() << QStringLiteral("stop bytes=%1 hasVideo=%2 playable=%3 framesProxy=%4 interrupted=%5")
                                             .arg(bytes).arg(tracks > 0 ? "true" : "false", playable ? "true" : "false")
                                             .arg(frames).arg(message.value_or(QStringLiteral("nil")));
    if (!playable)
        throw ScreenCaptureRecorderError(ScreenCaptureRecorderError::Kind::emptyCapture, message.value_or(kNoVideo));
    ScreenRecordingOutputs outputs;
    outputs.videoURL = file;
    outputs.videoFrameCount = std::max<qint64>(frames, 1);
    outputs.hasPlayableVideo = true;
    outputs.streamInterruptedMessage = message;
    co_return outputs;
}

}  // namespace vesk
