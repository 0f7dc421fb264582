// The engine's building blocks on small synthetic signals whose right answers are known by construction.
#include "speech/diarization/AgglomerativeClusterer.h"
#include "speech/diarization/DiarizationEngine.h"
#include "speech/diarization/DiarizationModel.h"
#include "speech/diarization/FrameAnalyzer.h"
#include "speech/diarization/SpeechActivityDetector.h"

#include "core/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace vesk;

namespace {

const QString kModelFolder = QStringLiteral(VESK_TEST_SPEAKER_MODEL_SOURCE "/vesk/speaker-diarization/main");

DiarizationModel shippedModel()
{
    return DiarizationModel::load(kModelFolder);
}

// A voiced sound: a pulse-like sum of harmonics of `f0`.
QVector<float> harmonics(double f0, double seconds, float amplitude = 0.3f)
{
    QVector<float> out(static_cast<qsizetype>(seconds * 16000));
    for (qsizetype i = 0; i < out.size(); ++i) {
        double v = 0;
        for (int h = 1; h * f0 < 4000; ++h)
            v += std::sin(2 * std::numbers::pi * h * f0 * i / 16000.0) / h;
        out[i] = static_cast<float>(amplitude * v / 2);
    }
    return out;
}

QVector<float> silence(double seconds)
{
    return QVector<float>(static_cast<qsizetype>(seconds * 16000), 0.0f);
}

}  // namespace

TEST(DiarizationModel, ShippedParametersLoad)
{
    const DiarizationModel model = shippedModel();
    EXPECT_EQ(model.folder, kModelFolder);
    EXPECT_EQ(model.frames.sampleRate, 16000);
    EXPECT_EQ(model.projection.inputDimension, model.statisticsDimension());
    EXPECT_EQ(model.projection.matrix.size(),
              static_cast<std::size_t>(model.projection.outputDimension * model.projection.inputDimension));
}

TEST(DiarizationModel, FaultyFilesAreRejectedNamingTheFile)
{
    struct Case {
        const char* what;
        QString file;                      // which file to damage, relative to the model folder
        std::function<QByteArray(QByteArray)> damage;
    };
    const QString segmenter = DiarizationModel::segmenterFolder() + "/parameters.json";
    const QString projector = DiarizationModel::projectorFolder() + "/parameters.json";
    const QString embedder = DiarizationModel::embedderFolder() + "/parameters.json";
    const QList<Case> cases = {
        {"missing file", segmenter, [](QByteArray) { return QByteArray(); }},
        {"not JSON", segmenter, [](QByteArray) { return QByteArray("{ not json"); }},
        {"wrong kind", embedder, [](QByteArray b) { return b.replace("\"embedder\"", "\"segmenter\""); }},
        {"unknown format", projector, [](QByteArray b) { return b.replace("\"format\": 1", "\"format\": 7"); }},
        {"value out of range", segmenter, [](QByteArray b) { return b.replace("\"hop\": 160", "\"hop\": 4000"); }},
        {"fractional count", embedder, [](QByteArray b) { return b.replace("\"melBands\": 32", "\"melBands\": 32.5"); }},
        {"short mean", projector, [](QByteArray b) { return b.replace("\"mean\": [", "\"mean\": [1, "); }},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        for (const QString& file : DiarizationModel::files()) {
            QDir().mkpath(QFileInfo(dir.filePath(file)).absolutePath());
            QFile::copy(kModelFolder + "/" + file, dir.filePath(file));
        }
        QFile target(dir.filePath(c.file));
        ASSERT_TRUE(target.open(QIODevice::ReadOnly)) << c.what;
        const QByteArray damaged = c.damage(target.readAll());
        target.close();
        if (damaged.isEmpty()) {
            QFile::remove(dir.filePath(c.file));
        } else {
            ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            target.write(damaged);
            target.close();
        }
        try {
            DiarizationModel::load(dir.path());
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const Error& error) {
            EXPECT_TRUE(error.description().contains(c.file)) << c.what << ": " << error.description().toStdString();
        }
    }
}

TEST(FrameAnalyzer, FrameCountFollowsLengthAndHop)
{
    const FrameAnalysisParameters p = shippedModel().frames;
    struct Case { qsizetype samples; int frames; };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{400, 1}, Case{401, 2}, Case{560, 2}, Case{561, 3}, Case{16000, 99}})
        EXPECT_EQ(FrameAnalyzer::frameCount(c.samples, p), c.frames) << c.samples;
}

TEST(FrameAnalyzer, FindsThePitchOfAVoicedSoundAndNoneInSilence)
{
    const DiarizationModel model = shippedModel();
    const FrameAnalyzer analyzer(model.frames);
    for (double f0 : {90.0, 140.0, 220.0, 330.0}) {
        const QVector<float> tone = harmonics(f0, 0.5);
        const FrameFeatures features = analyzer.analyze(tone.constData(), tone.size(), 1);
        // Frames well inside the signal (the edges see zero padding).
        int voiced = 0;
        for (int f = 10; f < features.frameCount - 10; ++f) {
            if (!features.voiced[static_cast<std::size_t>(f)])
                continue;
            ++voiced;
            EXPECT_NEAR(std::exp(features.logPitch[static_cast<std::size_t>(f)]), f0, f0 * 0.02) << f0;
        }
        EXPECT_EQ(voiced, features.frameCount - 20) << f0;
    }
    const QVector<float> quiet = silence(0.3);
    const FrameFeatures features = analyzer.analyze(quiet.constData(), quiet.size(), 1);
    for (int f = 0; f < features.frameCount; ++f) {
        EXPECT_FALSE(features.voiced[static_cast<std::size_t>(f)]);
        EXPECT_LT(features.levelDb[static_cast<std::size_t>(f)], -90.0f);
    }
}

TEST(FrameAnalyzer, WorkersGiveTheSameFramesAsOneThread)
{
    const DiarizationModel model = shippedModel();
    const FrameAnalyzer analyzer(model.frames);
    QVector<float> audio = harmonics(120, 20) + silence(5) + harmonics(210, 20);
    const FrameFeatures one = analyzer.analyze(audio.constData(), audio.size(), 1);
    const FrameFeatures four = analyzer.analyze(audio.constData(), audio.size(), 4);
    EXPECT_EQ(one.levelDb, four.levelDb);
    EXPECT_EQ(one.cepstrum, four.cepstrum);
    EXPECT_EQ(one.logPitch, four.logPitch);
}

TEST(FrameAnalyzer, StopsWhenCancelled)
{
    const DiarizationModel model = shippedModel();
    const FrameAnalyzer analyzer(model.frames);
    const QVector<float> audio = harmonics(120, 2);
    auto flag = std::make_shared<std::atomic_bool>(true);
    EXPECT_THROW(analyzer.analyze(audio.constData(), audio.size(), 1, flag), CancelledError);
}

TEST(SpeechActivityDetector, BridgesShortPausesAndDropsShortBursts)
{
    const ActivityParameters p = shippedModel().activity;  // bridges < 0.3 s, drops < 0.15 s
    const SpeechActivityDetector detector(p, 100.0);
    // Levels per 10 ms frame: -20 dB is speech, -100 dB digital silence.
    auto levels = [](std::initializer_list<std::pair<int, bool>> runs) {
        std::vector<float> out;
        for (auto [frames, speech] : runs)
            out.insert(out.end(), static_cast<std::size_t>(frames), speech ? -20.0f : -100.0f);
        return out;
    };
    struct Case {
        const char* what;
        std::vector<float> levels;
        std::vector<FrameSpan> regions;
    };
    const QList<Case> cases = {
        {"one stretch", levels({{50, false}, {100, true}, {50, false}}), {{50, 150}}},
        {"short pause bridged", levels({{50, false}, {60, true}, {20, false}, {60, true}, {50, false}}), {{50, 190}}},
        {"long pause kept", levels({{50, false}, {60, true}, {40, false}, {60, true}, {50, false}}), {{50, 110}, {150, 210}}},
        {"short burst dropped", levels({{50, false}, {10, true}, {100, false}, {60, true}, {50, false}}), {{160, 220}}},
        {"silence only", levels({{300, false}}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detector.detect(c.levels).regions, c.regions) << c.what;
}

TEST(SpeechActivityDetector, ThresholdFollowsTheRecordingsOwnLevels)
{
    const SpeechActivityDetector detector(shippedModel().activity, 100.0);
    // A noisy room (-50 dB) with speech at -15 dB: the threshold lies between them, so the room stays out.
    std::vector<float> levels(200, -50.0f);
    std::fill(levels.begin() + 80, levels.begin() + 160, -15.0f);
    const float threshold = detector.threshold(levels);
    EXPECT_GT(threshold, -50.0f);
    EXPECT_LT(threshold, -15.0f);
    // A quiet recording holds no speech at all.
    EXPECT_TRUE(std::isinf(detector.threshold(std::vector<float>(200, -70.0f))));
}

TEST(AgglomerativeClusterer, CutsAtTheThresholdOrTheWantedCount)
{
    // Items on a line; the distance is their difference. Groups {0.0, 0.1, 0.2}, {1.0, 1.1}, {3.0}.
    const std::vector<double> position = {0.0, 1.0, 0.1, 3.0, 1.1, 0.2};
    const std::vector<double> weights(position.size(), 1.0);
    auto distance = [&](int a, int b) {
        return static_cast<float>(std::abs(position[static_cast<std::size_t>(a)] - position[static_cast<std::size_t>(b)]));
    };
    struct Case {
        float threshold;
        std::optional<int> count;
        std::vector<int> labels;
    };
    const QList<Case> cases = {
        {0.05f, std::nullopt, {0, 1, 2, 3, 4, 5}},
        {0.5f, std::nullopt, {0, 1, 0, 2, 1, 0}},
        {2.5f, std::nullopt, {0, 0, 0, 1, 0, 0}},
        {10.f, std::nullopt, {0, 0, 0, 0, 0, 0}},
        {0.05f, 3, {0, 1, 0, 2, 1, 0}},
        {0.05f, 1, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgglomerativeClusterer::cluster(static_cast<int>(position.size()), weights, distance, c.threshold, c.count),
                  c.labels)
            << c.threshold;
    EXPECT_TRUE(AgglomerativeClusterer::cluster(0, {}, distance, 0.5f).empty());
}

TEST(AgglomerativeClusterer, GroupDistanceIsTheWeightedMean)
{
    // Item 2 lies 0.5 from item 0 and 0.9 from item 1; items 0 and 1 join first (0.1 apart). With equal weights
    // the group lies 0.7 from item 2, with item 1 weighing 3 it lies 0.8: a threshold of 0.75 tells them apart.
    auto distance = [](int a, int b) {
        const int pair = std::min(a, b) * 10 + std::max(a, b);
        return pair == 1 ? 0.1f : pair == 2 ? 0.5f : 0.9f;
    };
    EXPECT_EQ(AgglomerativeClusterer::cluster(3, {1, 1, 1}, distance, 0.75f), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(AgglomerativeClusterer::cluster(3, {1, 3, 1}, distance, 0.75f), (std::vector<int>{0, 0, 1}));
}

TEST(ExclusiveSegments, NoInstantBelongsToTwoSegments)
{
    auto seg = [](qint64 speaker, float start, float end) { return DiarizedSegment{{speaker}, start, end}; };
    struct Case {
        const char* what;
        QList<DiarizedSegment> in;
        QList<DiarizedSegment> out;
    };
    const QList<Case> cases = {
        {"apart", {seg(0, 0, 1), seg(1, 2, 3)}, {seg(0, 0, 1), seg(1, 2, 3)}},
        {"overlap split in the middle", {seg(0, 0, 2), seg(1, 1, 3)}, {seg(0, 0, 1.5f), seg(1, 1.5f, 3)}},
        {"same speaker joined", {seg(0, 0, 2), seg(0, 1, 3)}, {seg(0, 0, 3)}},
        {"inside keeps the outer", {seg(0, 0, 4), seg(1, 1, 2)}, {seg(0, 0, 4)}},
        {"sorted by start", {seg(1, 2, 3), seg(0, 0, 1)}, {seg(0, 0, 1), seg(1, 2, 3)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exclusiveSegments(c.in), c.out) << c.what;
}
