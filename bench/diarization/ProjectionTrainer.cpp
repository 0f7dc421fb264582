// Derives the projector parameters of the speaker models from synthesized voices: the voice statistics of
// 1.5 s pieces of many espeak-ng voices (each at several pitches, speeds and noise floors) go through a linear
// discriminant analysis, whitened by the scatter within one voice, and the strongest directions become the
// projection. Run it after changing the segmenter's or embedder's parameters:
//
//   train_speaker_projection <speaker-model folder> [output dimension] [angle scale]
//
// It rewrites the projector's parameters.json in that folder and keeps its clustering section.
#include "SpeechFixtures.h"
#include "speech/diarization/DiarizationModel.h"
#include "speech/diarization/FrameAnalyzer.h"
#include "speech/diarization/SpeechActivityDetector.h"
#include "speech/diarization/VoiceStatistics.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

using namespace vesk;
using Matrix = std::vector<std::vector<double>>;

constexpr int kPieceFrames = 150;
// Noise floors mixed into the material (uniform noise of this peak amplitude), from none to an ordinary room.
constexpr float kNoiseLevels[] = {0.0f, 0.0003f, 0.001f, 0.003f};

// Eigen-decomposition of a symmetric matrix by cyclic Jacobi rotations: a = v · diag(values) · vᵀ.
void symmetricEigen(Matrix a, std::vector<double>& values, Matrix& v)
{
    const std::size_t n = a.size();
    v.assign(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        v[i][i] = 1.0;
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0;
        for (std::size_t p = 0; p < n; ++p)
            for (std::size_t q = p + 1; q < n; ++q)
                off += a[p][q] * a[p][q];
        if (off < 1e-22)
            break;
        for (std::size_t p = 0; p < n; ++p) {
            for (std::size_t q = p + 1; q < n; ++q) {
                if (std::abs(a[p][q]) < 1e-300)
                    continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (std::size_t k = 0; k < n; ++k) {
                    const double kp = a[k][p], kq = a[k][q];
                    a[k][p] = c * kp - s * kq;
                    a[k][q] = s * kp + c * kq;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double pk = a[p][k], qk = a[q][k];
                    a[p][k] = c * pk - s * qk;
                    a[q][k] = s * pk + c * qk;
                }
                for (std::size_t k = 0; k < n; ++k) {
                    const double kp = v[k][p], kq = v[k][q];
                    v[k][p] = c * kp - s * kq;
                    v[k][q] = s * kp + c * kq;
                }
            }
        }
    }
    values.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = a[i][i];
}

QList<test::Voice> trainingVoices()
{
    QList<test::Voice> voices;
    // The evaluation voices stay out, so that the tests and the benchmark measure voices never trained on.
    for (const QString& name : test::trainingVoiceNames())
        for (int pitch : {20, 35, 50, 65, 80})
            voices.append({name, pitch, 160});
    return voices;
}

// Sentences apart from the ones the tests speak.
QStringList trainingTexts()
{
    return {
        "Every morning the ferry leaves the harbour at seven and returns just after lunch.",
        "The committee agreed to review the proposal again once the new figures are available.",
        "My grandmother kept a small garden behind the house, full of tomatoes and sweet peas.",
        "When the power failed, the whole street went quiet and people came out to talk.",
        "We drove through the mountains for hours before we found a place to stay for the night.",
        "The museum has a remarkable collection of maps from the sixteenth and seventeenth centuries.",
    };
}

// Voice statistics of the pieces of one voice, the voice speaking at four speeds over four noise floors.
std::vector<std::vector<double>> piecesOf(const test::Voice& voice, int index, test::SpeechSynthesizer& synthesizer,
                                          const DiarizationModel& model, const FrameAnalyzer& analyzer)
{
    const QStringList texts = trainingTexts();
    QVector<float> audio;
    for (int k = 0; k < 4; ++k) {
        test::Voice spoken = voice;
        spoken.speed = 140 + 15 * k;
        QVector<float> speech = synthesizer.speak(spoken, texts[(index + k) % texts.size()]);
        quint32 seed = static_cast<quint32>(7 + index * 13 + k);
        for (float& x : speech) {
            seed = seed * 1664525u + 1013904223u;
            x += kNoiseLevels[(index + k) % 4] * ((seed >> 8) / 16777216.0f - 0.5f);
        }
        audio += speech;
    }
    const FrameFeatures features = analyzer.analyze(audio.constData(), audio.size(), 4);
    const double framesPerSecond = double(model.frames.sampleRate) / model.frames.hop;
    const SpeechActivity activity = SpeechActivityDetector(model.activity, framesPerSecond).detect(features.levelDb);
    const VoiceStatistics statistics(features, activity.speechFrames);
    const int dimension = model.statisticsDimension();
    std::vector<float> values(static_cast<std::size_t>(dimension));
    std::vector<std::vector<double>> pieces;
    for (int first = 0; first + kPieceFrames <= features.frameCount; first += kPieceFrames / 2) {
        if (statistics.speechFrames(first, first + kPieceFrames) < kPieceFrames / 2)
            continue;
        // Pieces without a voiced frame carry no pitch; they are left out rather than given a made-up one.
        const float noPitch[2] = {std::nanf(""), std::nanf("")};
        statistics.compute(first, first + kPieceFrames, noPitch, values.data());
        if (!std::isnan(values[static_cast<std::size_t>(dimension - 2)]))
            pieces.emplace_back(values.begin(), values.end());
    }
    return pieces;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <speaker-model folder> [output dimension] [angle scale]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const DiarizationModel model = DiarizationModel::load(folder);
    const int outputDimension = argc > 2 ? std::atoi(argv[2]) : model.projection.outputDimension;
    const double angleScale = argc > 3 ? std::atof(argv[3]) : model.projection.angleScale;
    const auto d = static_cast<std::size_t>(model.statisticsDimension());

    test::SpeechSynthesizer synthesizer;
    const FrameAnalyzer analyzer(model.frames);
    const QList<test::Voice> voices = trainingVoices();
    std::vector<std::vector<std::vector<double>>> classes;
    for (int i = 0; i < voices.size(); ++i)
        classes.push_back(piecesOf(voices[i], i, synthesizer, model, analyzer));

    // Mean of the voices' means (every voice counts once), scatter within voices and between them.
    std::vector<double> mean(d, 0.0);
    Matrix classMeans;
    for (const auto& pieces : classes) {
        std::vector<double> m(d, 0.0);
        for (const auto& piece : pieces)
            for (std::size_t i = 0; i < d; ++i)
                m[i] += piece[i] / double(pieces.size());
        for (std::size_t i = 0; i < d; ++i)
            mean[i] += m[i] / double(classes.size());
        classMeans.push_back(m);
    }
    Matrix within(d, std::vector<double>(d, 0.0)), between(d, std::vector<double>(d, 0.0));
    double pieceCount = 0;
    for (std::size_t c = 0; c < classes.size(); ++c) {
        for (const auto& piece : classes[c]) {
            for (std::size_t i = 0; i < d; ++i)
                for (std::size_t j = 0; j < d; ++j)
                    within[i][j] += (piece[i] - classMeans[c][i]) * (piece[j] - classMeans[c][j]);
            pieceCount += 1;
        }
        for (std::size_t i = 0; i < d; ++i)
            for (std::size_t j = 0; j < d; ++j)
                between[i][j] += (classMeans[c][i] - mean[i]) * (classMeans[c][j] - mean[j]) / double(classes.size());
    }
    double trace = 0;
    for (std::size_t i = 0; i < d; ++i) {
        for (std::size_t j = 0; j < d; ++j)
            within[i][j] /= pieceCount;
        trace += within[i][i];
    }
    // A little of the diagonal keeps rarely varying statistics from dominating the whitening.
    for (std::size_t i = 0; i < d; ++i)
        within[i][i] += 1e-3 * trace / double(d);

    std::vector<double> withinValues;
    Matrix withinVectors;
    symmetricEigen(within, withinValues, withinVectors);
    Matrix whitening(d, std::vector<double>(d, 0.0));
    for (std::size_t i = 0; i < d; ++i)
        for (std::size_t k = 0; k < d; ++k)
            whitening[i][k] = withinVectors[i][k] / std::sqrt(withinValues[k]);
    Matrix whitenedBetween(d, std::vector<double>(d, 0.0));
    for (std::size_t a = 0; a < d; ++a)
        for (std::size_t b = 0; b < d; ++b)
            for (std::size_t i = 0; i < d; ++i)
                for (std::size_t j = 0; j < d; ++j)
                    whitenedBetween[a][b] += whitening[i][a] * between[i][j] * whitening[j][b];
    std::vector<double> ratios;
    Matrix directions;
    symmetricEigen(whitenedBetween, ratios, directions);
    std::vector<std::size_t> order(d);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return ratios[a] > ratios[b]; });

    std::fprintf(stderr, "%g pieces of %zu voices; discriminant ratios:", pieceCount, classes.size());
    QJsonArray matrix;
    for (int k = 0; k < outputDimension; ++k) {
        std::fprintf(stderr, " %.2f", ratios[order[static_cast<std::size_t>(k)]]);
        QJsonArray row;
        for (std::size_t i = 0; i < d; ++i) {
            double value = 0;
            for (std::size_t a = 0; a < d; ++a)
                value += whitening[i][a] * directions[a][order[static_cast<std::size_t>(k)]];
            row.append(value);
        }
        matrix.append(row);
    }
    std::fprintf(stderr, "\n");
    QJsonArray meanJson;
    for (double m : mean)
        meanJson.append(m);
    const QJsonObject clustering{{"minimumUnit", model.projection.minimumUnit},
                                 {"minimumSpeaker", model.projection.minimumSpeaker},
                                 {"maximumUnits", model.projection.maximumUnits}};
    const QJsonObject root{{"format", 1}, {"kind", "projector"}, {"inputDimension", int(d)},
                           {"outputDimension", outputDimension}, {"angleScale", angleScale}, {"mean", meanJson},
                           {"matrix", matrix}, {"clustering", clustering}};
    QFile out(folder + "/" + DiarizationModel::projectorFolder() + "/" + DiarizationModel::parametersFileName());
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(root).toJson(QJsonDocument::Indented)) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out.fileName()));
        return 1;
    }
    return 0;
}
