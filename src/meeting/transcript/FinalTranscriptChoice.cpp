#include "meeting/transcript/FinalTranscriptChoice.h"

#include "core/WordSplitter.h"
#include "meeting/base/ProgressText.h"

#include <algorithm>

namespace vesk::FinalTranscriptChoice {

Choice choose(const QList<TranscriptSegment>& snapshot, const QList<TranscriptSegment>& current, const Request& request)
{
    if (snapshot.isEmpty())
        return {};
    if (request.restoreLiveSnapshot)
        return {true, std::nullopt, false};
    if (current.isEmpty())
        return {true, request.lineTellsWhy ? keptLiveOutcome : keptLiveSentence, true};
    if (request.keepSnapshot)
        return {true, request.lineTellsWhy ? standingTextKeptOutcome : standingTextKeptSentence, true};
    if (!request.skipDensityComparison && wordCount(current) < wordCount(snapshot))
        return {true, denserLiveSentence, false};
    return {};
}

Settlement settle(qsizetype finalSegments, bool incomplete, bool checkCompleteness, const AudioFacts& audio,
                  const std::optional<QString>& statusLine)
{
    if (finalSegments == 0) {
        if (!audio.hasFiles || !audio.anyAudioFile)
            return {};
        const bool silent = audio.micSamples >= 8000 && audio.micSilent;
        const QString& noText = audio.lineTellsWhy ? noTextOutcome : noTextSentence;
        return {Ending::checkpointSoon, std::optional<QString>(silent ? silenceSentence : noText)};
    }
    if (!checkCompleteness)
        return {};
    if (!incomplete)
        return {Ending::finalCheckpointAndDrop, std::nullopt};
    if (audio.lineTellsWhy)
        return {Ending::checkpointSoon, std::optional<QString>(followedBy(statusLine, incompleteOutcome))};
    return {Ending::checkpointSoon, std::optional<QString>(withIncompleteSentence(statusLine, audio.keptPastLeaving))};
}

qint64 wordCount(const QString& text)
{
    return WordSplitter::words(text).size();
}

qint64 wordCount(const QList<TranscriptSegment>& segments)
{
    qint64 words = 0;
    for (const TranscriptSegment& segment : segments)
        words += wordCount(segment.text);
    return words;
}

bool looksIncomplete(qint64 words, double activeDurationSeconds)
{
    return double(words) / std::max(activeDurationSeconds, 1.0) < minimumWordsPerSecond;
}

QString withIncompleteSentence(const std::optional<QString>& statusLine, bool keptPastLeaving)
{
    return followedBy(statusLine, keptPastLeaving ? incompleteKeptSentence : incompleteSentence);
}

QString followedBy(const std::optional<QString>& statusLine, const QString& sentence)
{
    if (!statusLine || ProgressText::isProgress(*statusLine))
        return sentence;
    return *statusLine + QLatin1Char(' ') + sentence;
}

std::optional<QString> withoutKeptAudio(const std::optional<QString>& statusLine)
{
    if (!statusLine)
        return std::nullopt;
    QString line = *statusLine;
    // Each promise stands after a blank or at the start of the line.
    for (const QString& promise : {incompleteSentence, incompleteKeptSentence, audioSavedToRetry, audioSavedToReopen}) {
        line.remove(QLatin1Char(' ') + promise);
        line.remove(promise);
    }
    line = line.trimmed();
    if (line.isEmpty())
        return std::nullopt;
    return line;
}

}  // namespace vesk::FinalTranscriptChoice
