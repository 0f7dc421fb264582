#include "speech/diarization/DiarizationModel.h"

#include "core/Error.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace vesk {

namespace {

constexpr int kFormat = 1;

// Reads one parameters file and turns every fault into an error that names the file and the key.
class ParameterReader {
public:
    ParameterReader(const QString& folder, const QString& relativeFolder, const QString& kind)
        : m_path(folder + QLatin1Char('/') + relativeFolder + QLatin1Char('/') + DiarizationModel::parametersFileName())
    {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("cannot be read"));
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            fail(QStringLiteral("is not a JSON object"));
        m_root = document.object();
        if (m_root.value(QStringLiteral("format")).toInt(-1) != kFormat)
            fail(QStringLiteral("has an unknown format"));
        if (m_root.value(QStringLiteral("kind")).toString() != kind)
            fail(QStringLiteral("is not a %1").arg(kind));
    }

    QJsonObject section(const QString& name) const
    {
        const QJsonValue value = m_root.value(name);
        if (!value.isObject())
            fail(QStringLiteral("lacks the section \"%1\"").arg(name));
        return value.toObject();
    }

    const QJsonObject& root() const { return m_root; }

    double number(const QJsonObject& object, const QString& key, double min, double max) const
    {
        const QJsonValue value = object.value(key);
        if (!value.isDouble() || !std::isfinite(value.toDouble()) || value.toDouble() < min || value.toDouble() > max)
            fail(QStringLiteral("has no valid \"%1\" (%2 to %3)").arg(key).arg(min).arg(max));
        return value.toDouble();
    }

    float real(const QJsonObject& object, const QString& key, double min, double max) const
    {
        return static_cast<float>(number(object, key, min, max));
    }

    int integer(const QJsonObject& object, const QString& key, int min, int max) const
    {
        const double value = number(object, key, min, max);
        if (value != std::floor(value))
            fail(QStringLiteral("has a fractional \"%1\"").arg(key));
        return static_cast<int>(value);
    }

    std::vector<float> numbers(const QJsonArray& array, const QString& what) const
    {
        std::vector<float> out;
        out.reserve(static_cast<std::size_t>(array.size()));
        for (const QJsonValue& v : array) {
            if (!v.isDouble() || !std::isfinite(v.toDouble()))
                fail(QStringLiteral("has a value in \"%1\" that is not a number").arg(what));
            out.push_back(static_cast<float>(v.toDouble()));
        }
        return out;
    }

    [[noreturn]] void fail(const QString& why) const
    {
        throw Error(QStringLiteral("The speaker model file %1 %2.").arg(m_path, why));
    }

private:
    QString m_path;
    QJsonObject m_root;
};

void readSegmenter(const QString& folder, DiarizationModel& model)
{
    const ParameterReader reader(folder, DiarizationModel::segmenterFolder(), QStringLiteral("segmenter"));
    const QJsonObject frames = reader.section(QStringLiteral("frames"));
    FrameAnalysisParameters& f = model.frames;
    f.sampleRate = reader.integer(frames, QStringLiteral("sampleRate"), 8000, 48000);
    f.frameLength = reader.integer(frames, QStringLiteral("frameLength"), 64, 8192);
    f.hop = reader.integer(frames, QStringLiteral("hop"), 16, f.frameLength);
    f.fftSize = reader.integer(frames, QStringLiteral("fftSize"), f.frameLength, 16384);
    if (f.fftSize % 2 != 0)
        reader.fail(QStringLiteral("has an odd \"fftSize\""));
    f.preEmphasis = reader.real(frames, QStringLiteral("preEmphasis"), 0, 1);

    const QJsonObject activity = reader.section(QStringLiteral("activity"));
    ActivityParameters& a = model.activity;
    a.floorPercentile = reader.real(activity, QStringLiteral("floorPercentile"), 0, 1);
    a.peakPercentile = reader.real(activity, QStringLiteral("peakPercentile"), a.floorPercentile, 1);
    a.thresholdRatio = reader.real(activity, QStringLiteral("thresholdRatio"), 0, 1);
    a.maxDepthDb = reader.real(activity, QStringLiteral("maxDepthDb"), 0, 200);
    a.minimumPeakDb = reader.real(activity, QStringLiteral("minimumPeakDb"), -200, 0);
    a.minimumSpeech = reader.real(activity, QStringLiteral("minimumSpeech"), 0, 10);
    a.minimumSilence = reader.real(activity, QStringLiteral("minimumSilence"), 0, 10);
    a.padding = reader.real(activity, QStringLiteral("padding"), 0, 1);

    const QJsonObject change = reader.section(QStringLiteral("change"));
    ChangeParameters& c = model.change;
    c.window = reader.real(change, QStringLiteral("window"), 0.1, 30);
    c.step = reader.real(change, QStringLiteral("step"), 0.01, c.window);
    c.threshold = reader.real(change, QStringLiteral("threshold"), 0, 2);
    c.minimumSegment = reader.real(change, QStringLiteral("minimumSegment"), c.step, 60);
    c.maximumPiece = reader.real(change, QStringLiteral("maximumPiece"), 0.1, 600);
}

void readEmbedder(const QString& folder, DiarizationModel& model)
{
    const ParameterReader reader(folder, DiarizationModel::embedderFolder(), QStringLiteral("embedder"));
    FrameAnalysisParameters& f = model.frames;
    const QJsonObject spectrum = reader.section(QStringLiteral("spectrum"));
    f.melBands = reader.integer(spectrum, QStringLiteral("melBands"), 4, f.fftSize / 2);
    f.maxFrequency = reader.real(spectrum, QStringLiteral("maxFrequency"), 1, f.sampleRate / 2.0);
    f.minFrequency = reader.real(spectrum, QStringLiteral("minFrequency"), 0, f.maxFrequency);
    f.cepstra = reader.integer(spectrum, QStringLiteral("cepstra"), 1, f.melBands - 1);
    f.dynamicRangeDb = reader.real(spectrum, QStringLiteral("dynamicRangeDb"), 10, 200);

    const QJsonObject pitch = reader.section(QStringLiteral("pitch"));
    f.pitchWindow = reader.integer(pitch, QStringLiteral("window"), f.frameLength, 8192);
    f.maxPitch = reader.real(pitch, QStringLiteral("maxPitch"), 20, f.sampleRate / 4.0);
    // The longest period must fit into the window twice for the autocorrelation to see it.
    f.minPitch = reader.real(pitch, QStringLiteral("minPitch"), 2.0 * f.sampleRate / f.pitchWindow, f.maxPitch);
    f.voicingThreshold = reader.real(pitch, QStringLiteral("voicingThreshold"), 0, 1);
}

void readProjector(const QString& folder, DiarizationModel& model)
{
    const ParameterReader reader(folder, DiarizationModel::projectorFolder(), QStringLiteral("projector"));
    ProjectionParameters& p = model.projection;
    const int expected = model.statisticsDimension();
    p.inputDimension = reader.integer(reader.root(), QStringLiteral("inputDimension"), expected, expected);
    p.outputDimension = reader.integer(reader.root(), QStringLiteral("outputDimension"), 1, 4096);
    p.mean = reader.numbers(reader.root().value(QStringLiteral("mean")).toArray(), QStringLiteral("mean"));
    if (static_cast<int>(p.mean.size()) != p.inputDimension)
        reader.fail(QStringLiteral("has a \"mean\" of the wrong length"));
    const QJsonArray rows = reader.root().value(QStringLiteral("matrix")).toArray();
    if (rows.size() != p.outputDimension)
        reader.fail(QStringLiteral("has a \"matrix\" with the wrong number of rows"));
    p.matrix.clear();
    p.matrix.reserve(static_cast<std::size_t>(p.outputDimension) * static_cast<std::size_t>(p.inputDimension));
    for (const QJsonValue& row : rows) {
        const std::vector<float> values = reader.numbers(row.toArray(), QStringLiteral("matrix"));
        if (static_cast<int>(values.size()) != p.inputDimension)
            reader.fail(QStringLiteral("has a \"matrix\" row of the wrong length"));
        p.matrix.insert(p.matrix.end(), values.begin(), values.end());
    }
    p.angleScale = reader.real(reader.root(), QStringLiteral("angleScale"), 0.1, 10);
    const QJsonObject clustering = reader.section(QStringLiteral("clustering"));
    p.minimumUnit = reader.real(clustering, QStringLiteral("minimumUnit"), 0, 60);
    p.minimumSpeaker = reader.real(clustering, QStringLiteral("minimumSpeaker"), 0, 60);
    p.maximumUnits = reader.integer(clustering, QStringLiteral("maximumUnits"), 2, 20000);
}

}  // namespace

DiarizationModel DiarizationModel::load(const QString& folder)
{
    DiarizationModel model;
    model.folder = folder;
    // The segmenter fixes the framing that the embedder's limits are checked against.
    readSegmenter(folder, model);
    readEmbedder(folder, model);
    readProjector(folder, model);
    return model;
}

QString DiarizationModel::segmenterFolder()
{
    return QStringLiteral("speaker_segmenter/pyannote-v3/W8A16/SpeakerSegmenter.mlmodelc");
}

QString DiarizationModel::embedderFolder()
{
    return QStringLiteral("speaker_embedder/pyannote-v3/W8A16/SpeakerEmbedder.mlmodelc");
}

QString DiarizationModel::projectorFolder()
{
    return QStringLiteral("speaker_clusterer/pyannote-v4/W32A32/PldaProjector.mlmodelc");
}

QString DiarizationModel::parametersFileName()
{
    return QStringLiteral("parameters.json");
}

QStringList DiarizationModel::files()
{
    QStringList out;
    for (const QString& modelFolder : {segmenterFolder(), embedderFolder(), projectorFolder()})
        out << modelFolder + QLatin1Char('/') + parametersFileName();
    return out;
}

}  // namespace vesk
