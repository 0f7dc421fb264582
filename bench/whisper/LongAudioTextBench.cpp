// The text work between the windows of a long recording: each window's text stitched onto the transcript so far and
// the prompt for the next window taken from the result, as the engine's long-audio transcription does, over an hour
// of windows in English and in Chinese (no blanks between words, so the word splitter's dictionary cuts them).
// Arguments: language (0: English, 1: Chinese); part (0: stitching and prompt, 1: stitching alone, 2: the prompt
// alone, over the transcripts the stitching gave). Chinese costs about what English does when the work per window
// stays with the window rather than the transcript so far.
#include "TranscriptGenerator.h"

#include "speech/WhisperTranscriptionEngine.h"
#include "speech/text/TranscriptStitcher.h"

#include <benchmark/benchmark.h>

using namespace vesk;

namespace {

// An hour of 25 s windows that each say the last 5 s of the one before again.
constexpr int kWindows = 120;
constexpr int kEnglishWordsPerWindow = 62;
constexpr int kChineseCharactersPerWindow = 150;
constexpr int kChineseOverlapCharacters = 30;
constexpr unsigned kSeed = 7;

const QStringList& windows(int language)
{
    static const QStringList english = bench::generateWindows(kWindows, kEnglishWordsPerWindow, kSeed);
    static const QStringList chinese =
        bench::generateChineseWindows(kWindows, kChineseCharactersPerWindow, kChineseOverlapCharacters, kSeed);
    return language == 0 ? english : chinese;
}

QStringList stitchedTranscripts(const QStringList& texts)
{
    QStringList transcripts;
    QString transcript;
    for (const QString& text : texts) {
        transcript = TranscriptStitcher::stitch(transcript, text, WhisperTranscriptionEngine::maxOverlapWords);
        transcripts.append(transcript);
    }
    return transcripts;
}

void BM_LongAudioText(benchmark::State& state)
{
    const QStringList& texts = windows(static_cast<int>(state.range(0)));
    const int part = static_cast<int>(state.range(1));
    const QStringList transcripts = stitchedTranscripts(texts);
    for (auto _ : state) {
        if (part == 2) {
            for (const QString& transcript : transcripts)
                benchmark::DoNotOptimize(WhisperTranscriptionEngine::promptText(transcript));
            continue;
        }
        QString transcript;
        for (const QString& text : texts) {
            transcript = TranscriptStitcher::stitch(transcript, text, WhisperTranscriptionEngine::maxOverlapWords);
            if (part == 0)
                benchmark::DoNotOptimize(WhisperTranscriptionEngine::promptText(transcript));
        }
        benchmark::DoNotOptimize(transcript);
    }
    state.counters["windows"] = kWindows;
    state.counters["characters"] = static_cast<double>(transcripts.back().size());
}

}  // namespace

BENCHMARK(BM_LongAudioText)
    ->ArgNames({"chinese", "part"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
