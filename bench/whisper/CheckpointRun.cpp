#include "CheckpointRun.h"

#include "ScratchFolders.h"
#include "TinyWhisperCheckpoint.h"
#include "WavSamples.h"
#include "WhisperTestAudio.h"

#include "core/Error.h"
#include "core/SerialExecutor.h"
#include "speech/models/ModelPaths.h"
#include "speech/whisper/WhisperModel.h"
#include "speech/whisper/WhisperRecognizer.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace vesk::bench {

namespace {

constexpr double sampleRate = 16000.0;

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

WhisperRecognizer makeRecognizer(std::shared_ptr<const WhisperModel> model, int threads)
{
    return WhisperRecognizer(std::move(model), threads > 0 ? threads : std::max(1, QThread::idealThreadCount()),
                             std::make_unique<SerialExecutor>(QStringLiteral("bench.whisper")));
}

QString joined(const QList<RecognitionResult>& results)
{
    QStringList texts;
    for (const auto& r : results)
        texts.append(r.text);
    return texts.join(QLatin1Char('\n'));
}

}  // namespace

std::optional<QString> runCheckpoint(const CheckpointRun& run)
{
    QString folder = run.modelFolder;
    if (folder.isEmpty())
        folder = ModelPaths::resolveSpeechModelFolder(run.variant, std::nullopt).value_or(QString());
    if (folder.isEmpty()) {
        std::printf("No installed model for %s was found; name one with --model FOLDER.\n", qPrintable(run.variant));
        return std::nullopt;
    }
    QString error;
    const auto samples = readWavSamples(run.wav, error);
    if (!samples) {
        std::printf("%s\n", qPrintable(error));
        return std::nullopt;
    }
    try {
        auto start = std::chrono::steady_clock::now();
        const auto recognizer = makeRecognizer(WhisperModel::load(folder), run.threads);
        const double loading = secondsSince(start);
        start = std::chrono::steady_clock::now();
        const auto results = recognizer.transcribeHere(*samples, RecognitionOptions{});
        const double computing = secondsSince(start);
        const double audio = static_cast<double>(samples->size()) / sampleRate;
        for (const auto& r : results)
            std::printf("%s\n", qPrintable(r.text));
        std::printf("model %s, %d threads: loaded in %.2f s; %.2f s of audio in %.2f s, real-time factor %.3f\n",
                    qPrintable(folder), recognizer.threadCount(), loading, audio, computing, audio > 0 ? computing / audio : 0.0);
        return joined(results);
    } catch (const Error& e) {
        std::printf("%s\n", qPrintable(e.description()));
        return std::nullopt;
    }
}

int checkTinyCheckpointRun()
{
    QTemporaryDir dir;
    const ScratchFolders::Guard guard(dir.path());
    const test::TinyWhisperCheckpoint checkpoint;
    const QString folder = checkpoint.writeVariant(dir.filePath("checkpoint"), dir.filePath("models"), "tiny");
    // Three seconds and a bit over one window, so both the single and the several-window paths run.
    for (const std::int64_t count : {std::int64_t{48000}, std::int64_t{16000 * 31}}) {
        const QString wav = dir.filePath(QStringLiteral("audio%1.wav").arg(count));
        const auto audio = test::testAudio(count);
        if (!writeWavSamples(wav, audio)) {
            std::printf("Could not write %s.\n", qPrintable(wav));
            return 1;
        }
        const auto text = runCheckpoint({wav, folder, {}, 2});
        // What the recogniser makes of the same samples handed over directly, rounded to 16 bits as in the file.
        QVector<float> rounded(audio.size());
        for (qsizetype i = 0; i < audio.size(); ++i)
            rounded[i] = std::round(std::clamp(audio[i], -1.0f, 1.0f) * 32768.0f) / 32768.0f;
        const auto expected = joined(makeRecognizer(WhisperModel::load(folder), 2).transcribeHere(rounded, RecognitionOptions{}));
        if (!text || text->trimmed().isEmpty() || *text != expected) {
            std::printf("The checkpoint run gave \"%s\", the recogniser \"%s\".\n", qPrintable(text.value_or(QString())),
                        qPrintable(expected));
            return 1;
        }
    }
    return 0;
}

}  // namespace vesk::bench
