#include "speech/diarization/DiarizationEngine.h"

#include "core/Error.h"
#include "speech/diarization/AgglomerativeClusterer.h"
#include "speech/diarization/SpeakerChangeDetector.h"
#include "speech/diarization/SpeakerGroups.h"
#include "speech/diarization/SpeechActivityDetector.h"
#include "speech/diarization/VoiceStatistics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk {

namespace {

// Shares of the work reported through the progress callback.
constexpr double kAnalysisShare = 0.8;

void checkCancelled(const DiarizationCancelFlag& cancelled)
{
    if (cancelled && cancelled->load(std::memory_order_relaxed))
        throw CancelledError();
}

void report(const DiarizationProgress& progress, double fraction)
{
    if (progress)
        progress(fraction);
}

// Units without an embedding (pieces of a pause bridged into a stretch of speech) take the speaker of their
// nearest described neighbour in time.
void labelUndescribed(std::vector<DiarizationEngine::Unit>& units)
{
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (units[i].label >= 0)
            continue;
        std::size_t best = units.size();
        for (std::size_t j = 0; j < units.size(); ++j) {
            if (units[j].label < 0 || !units[j].described)
                continue;
            const auto gap = [&](std::size_t k) {
                return std::max(units[k].span.first - units[i].span.last, units[i].span.first - units[k].span.last);
            };
            if (best == units.size() || gap(j) < gap(best))
                best = j;
        }
        units[i].label = best < units.size() ? units[best].label : 0;
    }
}

// Renumbers labels 0, 1, … in order of first appearance; returns how many there are.
int renumberByFirstSpeech(std::vector<DiarizationEngine::Unit>& units)
{
    std::vector<int> mapping;
    int next = 0;
    for (DiarizationEngine::Unit& unit : units) {
        if (unit.label >= static_cast<int>(mapping.size()))
            mapping.resize(static_cast<std::size_t>(unit.label + 1), -1);
        int& to = mapping[static_cast<std::size_t>(unit.label)];
        if (to < 0)
            to = next++;
        unit.label = to;
    }
    return next;
}

}  // namespace

DiarizationEngine::DiarizationEngine(DiarizationModel model, int workers)
    : m_model(std::move(model)), m_analyzer(m_model.frames), m_workers(std::max(1, workers))
{
}

DiarizationResult DiarizationEngine::diarize(const QVector<float>& samples, const DiarizationOptions& options,
                                             const DiarizationProgress& progress,
                                             const DiarizationCancelFlag& cancelled) const
{
    report(progress, 0.0);
    const FrameAnalysisParameters& fp = m_model.frames;
    const double framesPerSecond = double(fp.sampleRate) / fp.hop;
    const FrameFeatures features = m_analyzer.analyze(samples.constData(), samples.size(), m_workers, cancelled);
    report(progress, kAnalysisShare);

    const SpeechActivity activity = SpeechActivityDetector(m_model.activity, framesPerSecond).detect(features.levelDb);
    const VoiceStatistics statistics(features, activity.speechFrames);
    const SpeakerEmbedder embedder(m_model.projection);
    const SpeakerChangeDetector changes(m_model.change, framesPerSecond, statistics, embedder);

    std::vector<Unit> units;
    for (const FrameSpan& region : activity.regions) {
        checkCancelled(cancelled);
        for (const FrameSpan& segment : changes.split(region))
            for (const FrameSpan& piece : changes.pieces(segment))
                units.push_back({piece, statistics.speechFrames(piece.first, piece.last) / framesPerSecond});
    }
    const std::vector<float> embeddings = embedUnits(units, statistics, embedder);
    checkCancelled(cancelled);
    labelUnits(units, embeddings, embedder, options);
    if (!options.speakerCount)
        joinSpeakersByPooledVoice(units, statistics, embedder, options.clusterDistanceThreshold);
    checkCancelled(cancelled);

    DiarizationResult result;
    result.speakerCount = renumberByFirstSpeech(units);
    result.segments = segmentsOf(units, double(samples.size()) / fp.sampleRate);
    if (options.exclusiveReconciliation)
        result.segments = exclusiveSegments(result.segments);
    report(progress, 1.0);
    return result;
}

std::vector<float> DiarizationEngine::embedUnits(std::vector<Unit>& units, const VoiceStatistics& statistics,
                                                 const SpeakerEmbedder& embedder) const
{
    const auto dimension = static_cast<std::size_t>(embedder.dimension());
    std::vector<float> embeddings(units.size() * dimension, 0.0f);
    std::vector<float> raw(static_cast<std::size_t>(statistics.dimension()));
    for (std::size_t i = 0; i < units.size(); ++i) {
        if (statistics.compute(units[i].span.first, units[i].span.last, embedder.unvoicedPitch(), raw.data())) {
            embedder.embed(raw.data(), embeddings.data() + i * dimension);
            units[i].described = true;
        }
    }
    return embeddings;
}

void DiarizationEngine::labelUnits(std::vector<Unit>& units, const std::vector<float>& embeddings,
                                   const SpeakerEmbedder& embedder, const DiarizationOptions& options) const
{
    const auto dimension = static_cast<std::size_t>(embedder.dimension());
    auto vectorOf = [&](std::size_t unit) { return embeddings.data() + unit * dimension; };

    // Short pieces describe a voice poorly; the clustering sees the long ones, and the short ones then join the
    // speaker they are closest to. Past the table's size limit only the longest pieces are clustered.
    std::vector<std::size_t> clustered;
    for (std::size_t i = 0; i < units.size(); ++i)
        if (units[i].described && units[i].speechSeconds >= m_model.projection.minimumUnit)
            clustered.push_back(i);
    if (clustered.empty())
        for (std::size_t i = 0; i < units.size(); ++i)
            if (units[i].described)
                clustered.push_back(i);
    if (clustered.size() > static_cast<std::size_t>(m_model.projection.maximumUnits)) {
        std::stable_sort(clustered.begin(), clustered.end(),
                         [&](std::size_t a, std::size_t b) { return units[a].speechSeconds > units[b].speechSeconds; });
        clustered.resize(static_cast<std::size_t>(m_model.projection.maximumUnits));
        std::sort(clustered.begin(), clustered.end());
    }

    std::vector<double> weights;
    for (std::size_t i : clustered)
        weights.push_back(units[i].speechSeconds);
    const std::vector<int> labels = AgglomerativeClusterer::cluster(
        static_cast<int>(clustered.size()), weights,
        [&](int a, int b) {
            return embedder.distance(vectorOf(clustered[static_cast<std::size_t>(a)]),
                                     vectorOf(clustered[static_cast<std::size_t>(b)]));
        },
        options.clusterDistanceThreshold, options.speakerCount);

    SpeakerGroups groups(embedder);
    for (std::size_t k = 0; k < clustered.size(); ++k) {
        units[clustered[k]].label = labels[k];
        groups.add(labels[k], vectorOf(clustered[k]), weights[k]);
    }
    // A caller that fixed the number of speakers keeps every group; otherwise a group with too little speech to
    // stand for a voice is a stray piece of another speaker's.
    if (!options.speakerCount) {
        const std::vector<int> folded = groups.foldSmallerThan(m_model.projection.minimumSpeaker);
        for (std::size_t i : clustered)
            units[i].label = folded[static_cast<std::size_t>(units[i].label)];
    }
    for (std::size_t i = 0; i < units.size(); ++i)
        if (units[i].label < 0 && units[i].described && !groups.isEmpty())
            units[i].label = groups.nearest(vectorOf(i));
    labelUndescribed(units);
}

void DiarizationEngine::joinSpeakersByPooledVoice(std::vector<Unit>& units, const VoiceStatistics& statistics,
                                                  const SpeakerEmbedder& embedder, float threshold) const
{
    // Pieces of a few seconds each carry the words they hold as well as the voice, so one voice can end up split
    // in two groups. All of a group's speech together describes the voice far better: groups are compared again
    // on that, and the closest pair within the threshold is joined, until no pair is left.
    const auto dimension = static_cast<std::size_t>(embedder.dimension());
    std::vector<float> raw(static_cast<std::size_t>(statistics.dimension()));
    while (true) {
        int groups = 0;
        for (const Unit& unit : units)
            groups = std::max(groups, unit.label + 1);
        if (groups < 2)
            return;
        std::vector<std::vector<FrameSpan>> spans(static_cast<std::size_t>(groups));
        for (const Unit& unit : units)
            if (unit.label >= 0)
                spans[static_cast<std::size_t>(unit.label)].push_back(unit.span);
        std::vector<float> pooled(static_cast<std::size_t>(groups) * dimension, 0.0f);
        std::vector<char> present(static_cast<std::size_t>(groups), 0);
        for (int g = 0; g < groups; ++g)
            if (statistics.computeOver(spans[static_cast<std::size_t>(g)], embedder.unvoicedPitch(), raw.data())) {
                embedder.embed(raw.data(), pooled.data() + static_cast<std::size_t>(g) * dimension);
                present[static_cast<std::size_t>(g)] = 1;
            }
        int keep = -1, gone = -1;
        float best = std::numeric_limits<float>::infinity();
        for (int a = 0; a < groups; ++a)
            for (int b = a + 1; b < groups; ++b) {
                if (!present[static_cast<std::size_t>(a)] || !present[static_cast<std::size_t>(b)])
                    continue;
                const float d = embedder.distance(pooled.data() + static_cast<std::size_t>(a) * dimension,
                                                  pooled.data() + static_cast<std::size_t>(b) * dimension);
                if (d < best) {
                    best = d;
                    keep = a;
                    gone = b;
                }
            }
        if (keep < 0 || best > threshold)
            return;
        for (Unit& unit : units) {
            if (unit.label == gone)
                unit.label = keep;
            else if (unit.label > gone)
                --unit.label;
        }
    }
}

QList<DiarizedSegment> DiarizationEngine::segmentsOf(const std::vector<Unit>& units, double duration) const
{
    // Contiguous pieces of one speaker form one segment; the padding gives each segment its soft edges back.
    const FrameAnalysisParameters& fp = m_model.frames;
    const double framesPerSecond = double(fp.sampleRate) / fp.hop;
    const double offset = 0.5 * (fp.frameLength - fp.hop) / fp.sampleRate;
    const double padding = m_model.activity.padding;
    QList<DiarizedSegment> segments;
    for (std::size_t i = 0; i < units.size();) {
        std::size_t j = i + 1;
        while (j < units.size() && units[j].label == units[i].label && units[j].span.first == units[j - 1].span.last)
            ++j;
        DiarizedSegment segment;
        segment.speakers = {units[i].label};
        segment.start = static_cast<float>(std::clamp(units[i].span.first / framesPerSecond + offset - padding, 0.0, duration));
        segment.end = static_cast<float>(std::clamp(units[j - 1].span.last / framesPerSecond + offset + padding, 0.0, duration));
        if (segment.end > segment.start)
            segments.append(segment);
        i = j;
    }
    return segments;
}

QList<DiarizedSegment> exclusiveSegments(QList<DiarizedSegment> segments)
{
    std::stable_sort(segments.begin(), segments.end(),
                     [](const DiarizedSegment& a, const DiarizedSegment& b) { return a.start < b.start; });
    QList<DiarizedSegment> out;
    for (DiarizedSegment segment : segments) {
        if (!out.isEmpty() && segment.start < out.last().end) {
            DiarizedSegment& previous = out.last();
            if (previous.speakers == segment.speakers) {
                previous.end = std::max(previous.end, segment.end);
                continue;
            }
            if (segment.end <= previous.end) {
                // Wholly inside the previous segment: the previous speaker keeps the instant.
                continue;
            }
            const float middle = 0.5f * (segment.start + previous.end);
            previous.end = middle;
            segment.start = middle;
            if (!(previous.end > previous.start))
                out.removeLast();
        }
        out.append(segment);
    }
    return out;
}

}  // namespace vesk
