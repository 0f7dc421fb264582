#include "TranscriptGenerator.h"
#include "speech/text/BritishSpellingConverter.h"
#include "speech/text/DictationTextCleanup.h"
#include "speech/text/TranscriptStitcher.h"
#include "speech/text/VocabularyCorrector.h"

#include "core/WordSplitter.h"

#include <benchmark/benchmark.h>
#include <random>
#include <string>
#include <vector>

using namespace vesk;
namespace DTC = vesk::DictationTextCleanup;

namespace {

// A 25-second window holds about 62 words at a speaking rate of 150 words a minute; an hour is 144 windows.
constexpr int kMeetingWindows = 144;
constexpr int kWordsPerWindow = 62;
constexpr int kLongAudioOverlap = 48;
constexpr unsigned kSeed = 7;

QList<VocabularyCorrection> corrections()
{
    // The size of a list after both built-in sets plus a few of the user's own.
    QList<VocabularyCorrection> list;
    const QList<QPair<QStringList, QString>> entries{
        {{"vesk"}, "Vesk"}, {{"acme"}, "Acme"}, {{"globex"}, "Globex"}, {{"initech"}, "Initech"},
        {{"vesque", "vess kay"}, "Vesk"}, {{"jira", "gira", "jeera"}, "Jira"},
        {{"kubernetes", "cooper netties", "kuber nets", "k eight s", "cube ernetes"}, "Kubernetes"},
        {{"postgres", "post gress", "postgress"}, "Postgres"}, {{"nguyen", "new when", "win"}, "Nguyen"},
        {{"siobhan"}, "Siobhan"}, {{"vesk dot io", "vesk io", "Vesk.io"}, "Vesk.io"},
        {{"qdrant", "quadrant"}, "Qdrant"}, {{"sql", "sequel"}, "SQL"},
        {{"ravento", "raventos"}, "Ravento"}, {{"stalor"}, "Stalor"}, {{"mipe tomi"}, "Mipetomi"},
    };
    for (const auto& [variants, correct] : entries)
        list.append(VocabularyCorrection::create(variants, correct));
    return list;
}

const QStringList& meetingWindows()
{
    static const QStringList windows = bench::generateWindows(kMeetingWindows, kWordsPerWindow, kSeed);
    return windows;
}

void setWords(benchmark::State& state, int words)
{
    state.SetComplexityN(words);
    state.counters["words"] = words;
}

void BM_NoiseFilter(benchmark::State& state)
{
    const QString text = bench::generateTranscript(static_cast<int>(state.range(0)), kSeed);
    for (auto _ : state)
        benchmark::DoNotOptimize(DTC::filterTranscriptNoise(text));
    setWords(state, static_cast<int>(state.range(0)));
}

void BM_CleanUp(benchmark::State& state)
{
    const QString text = bench::generateTranscript(static_cast<int>(state.range(0)), kSeed);
    for (auto _ : state)
        benchmark::DoNotOptimize(DTC::cleanUpDictatedText(text, true));
    setWords(state, static_cast<int>(state.range(0)));
}

void BM_NearDuplicateTail(benchmark::State& state)
{
    const QString text = bench::generateTranscript(static_cast<int>(state.range(0)), kSeed);
    for (auto _ : state)
        benchmark::DoNotOptimize(DTC::removeNearDuplicateTail(text));
    setWords(state, static_cast<int>(state.range(0)));
}

void BM_RepeatedPhrases(benchmark::State& state)
{
    const QString text = bench::generateTranscript(static_cast<int>(state.range(0)), kSeed);
    for (auto _ : state)
        benchmark::DoNotOptimize(DTC::removeRepeatedPhrases(text));
    setWords(state, static_cast<int>(state.range(0)));
}

void BM_VocabularyCorrection(benchmark::State& state)
{
    const QString text = bench::generateTranscript(static_cast<int>(state.range(0)), kSeed);
    const QList<VocabularyCorrection> list = corrections();
    for (auto _ : state)
        benchmark::DoNotOptimize(VocabularyCorrector::apply(text, list));
    setWords(state, static_cast<int>(state.range(0)));
}

void BM_BritishSpelling(benchmark::State& state)
{
    const QString text = bench::generateTranscript(static_cast<int>(state.range(0)), kSeed);
    for (auto _ : state)
        benchmark::DoNotOptimize(BritishSpellingConverter::convert(text));
    setWords(state, static_cast<int>(state.range(0)));
}

// One window stitched onto a transcript of the given length.
void BM_StitchOntoTranscript(benchmark::State& state)
{
    const int words = static_cast<int>(state.range(0));
    const QString all = bench::generateTranscript(words + kWordsPerWindow, kSeed);
    const QStringList split = all.split(u' ');
    const QString previous = split.first(words).join(u' ');
    const QString next = split.sliced(words - 6).join(u' ');
    for (auto _ : state)
        benchmark::DoNotOptimize(TranscriptStitcher::stitch(previous, next, kLongAudioOverlap));
    setWords(state, words);
}

// An hour of 25-second windows, each filtered as a meeting segment.
void BM_MeetingNoiseFilter(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QString& window : meetingWindows())
            benchmark::DoNotOptimize(DTC::filterTranscriptNoise(window));
    }
    state.counters["windows"] = kMeetingWindows;
}

void BM_MeetingCleanUp(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QString& window : meetingWindows())
            benchmark::DoNotOptimize(DTC::cleanUpDictatedText(window, true));
    }
    state.counters["windows"] = kMeetingWindows;
}

void BM_MeetingVocabulary(benchmark::State& state)
{
    const QList<VocabularyCorrection> list = corrections();
    for (auto _ : state) {
        for (const QString& window : meetingWindows())
            benchmark::DoNotOptimize(VocabularyCorrector::apply(window, list));
    }
    state.counters["windows"] = kMeetingWindows;
}

// The whole meeting stitched window by window onto the growing transcript, as the long-audio pass does.
void BM_MeetingStitch(benchmark::State& state)
{
    for (auto _ : state) {
        QString transcript;
        for (const QString& window : meetingWindows())
            transcript = TranscriptStitcher::stitch(transcript, window, kLongAudioOverlap);
        benchmark::DoNotOptimize(transcript);
    }
    state.counters["windows"] = kMeetingWindows;
}

// Text a stuck recogniser leaves behind: one word said over and over, a short loop between tabs, a run of emoji. These are
// the inputs on which a search that compares every position with every earlier one grows with the square of the text.
QString repeatedWord(int words)
{
    return QStringList(words, QStringLiteral("okay")).join(u' ');
}

QString emojiText(int words)
{
    QStringList list;
    list.reserve(words);
    const QStringList emoji{QStringLiteral("\U0001F600"), QStringLiteral("\U0001F44D\U0001F3FD"),
                            QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467")};
    for (int i = 0; i < words; ++i)
        list.append(emoji[i % emoji.size()]);
    return list.join(u' ');
}

void BM_NearDuplicateTailOneWord(benchmark::State& state)
{
    const QString text = repeatedWord(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DTC::removeNearDuplicateTail(text));
    setWords(state, static_cast<int>(state.range(0)));
}

void BM_CleanUpOneWord(benchmark::State& state)
{
    const QString text = repeatedWord(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DTC::cleanUpDictatedText(text, true));
    setWords(state, static_cast<int>(state.range(0)));
}

void BM_CleanUpEmoji(benchmark::State& state)
{
    const QString text = emojiText(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DTC::cleanUpDictatedText(text, true));
    setWords(state, static_cast<int>(state.range(0)));
}

// One text stitched onto another of the same length that says it again and then one word more.
void stitchAgain(benchmark::State& state, const QString& previous)
{
    const QString next = previous + QStringLiteral(" end");
    for (auto _ : state)
        benchmark::DoNotOptimize(TranscriptStitcher::stitch(previous, next, kLongAudioOverlap));
    setWords(state, static_cast<int>(state.range(0)));
}

void BM_StitchOneWord(benchmark::State& state)
{
    stitchAgain(state, repeatedWord(static_cast<int>(state.range(0))));
}

void BM_StitchTabSeparated(benchmark::State& state)
{
    stitchAgain(state, QStringList(static_cast<int>(state.range(0)) / 2, QStringLiteral("a\tb")).join(u'\t'));
}

void BM_CleanUpGluedEmoji(benchmark::State& state)
{
    const QString text = emojiText(static_cast<int>(state.range(0))).remove(u' ');
    for (auto _ : state)
        benchmark::DoNotOptimize(DTC::cleanUpDictatedText(text, true));
    setWords(state, static_cast<int>(state.range(0)));
}

// 64 KiB of UTF-8 split into words: Chinese as the recogniser writes it, or one Chinese character followed by a run
// of punctuation and emoji without a blank, a piece whose dictionary cut gives thousands of pieces of punctuation.
void BM_WordSplitter(benchmark::State& state)
{
    constexpr qsizetype kBytes = 64 << 10;
    QString text;
    if (state.range(0) == 0) {
        text = bench::generateChineseTranscript(static_cast<int>(kBytes / 3), kSeed);
    } else {
        text = QStringLiteral("好");
        const QString run = QStringLiteral("!!!!!!!\U0001F600");
        const qsizetype runBytes = run.toUtf8().size();
        for (qsizetype bytes = text.toUtf8().size(); bytes + runBytes <= kBytes; bytes += runBytes)
            text += run;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(WordSplitter::split(text));
    state.counters["KiB"] = static_cast<double>(text.toUtf8().size()) / 1024;
}

// ---- Hostile shapes by size ----
//
// The shapes a stuck recogniser or a pasted text can hand every clean-up pass, each built up to a size in bytes of
// UTF-8. A pass is linear enough when 4× the input costs under 5× the time; `--benchmark_filter=BM_Shape` runs
// the sweep at 256 KiB and 1 MiB. VESK_SHAPE_KIB=16 runs it at 16 and 64 KiB instead, for a pass too slow to time
// at full size.

struct Shape {
    const char* name;
    QString unit;  // repeated until the text reaches its size; none for speech, which never repeats itself
    QString end = QString();  // said once after the repeats: a loop cut off in the middle of a word
    bool shuffled = false;    // the unit's words picked at random (with a fixed seed) instead of said in order
};

const std::vector<Shape>& shapes()
{
    static const std::vector<Shape> list{
        {"speech", QString()},
        {"oneWord", QStringLiteral("okay ")},
        {"gluedHalves", QStringLiteral("okay halfokay ")},
        {"repeatedSentence", QStringLiteral("We should ship the budget update to the team by Friday. ")},
        {"cueLines", QStringLiteral("send it to Anna no wait to Ben scratch that to Carl\n")},
        {"greetings", QStringLiteral("Dear John, hi Sarah, hello Mr Smith, good morning team, ")},
        {"spaceRuns", QStringLiteral("so          the            plan   ")},
        {"tabFillers", QStringLiteral("um\tuh\ter\tlike\thmm\t")},
        {"emoji", QStringLiteral("\U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 ")},
        {"rightToLeft", QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627 \u05E2\u05D5\u05DC\u05DD ")},
        {"surrogates", QStringLiteral("\U0001D400\U0001D401 \U00020000\U00020001\U00020002 \U0001D7D8 ")},
        // Halves of pairs with nothing to pair with, alone, inside words and beside letters.
        {"loneSurrogates", QStringView(u"\xD83D a\xDE00 \xDC00\xD800 b\xD800" u"c \xDBFF ").toString()},
        // Ten words said over and over, the last one cut short as a window ends: every period of the text starts
        // a match of the loop that fails only at its last word.
        {"wordLoop", QStringLiteral("we should ship the budget update to the team today "), QStringLiteral("we s")},
        // A few emoji in no order: runs of four words agree by chance at a number of places that grows with the
        // square of the text, which the near-duplicate search's seeds still pay for.
        {"shuffledEmoji",
         QStringLiteral("\U0001F600 \U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F44D \U0001F602 "
                        "\u2764\uFE0F \U0001F389 \U0001F525 "),
         QString(), true},
    };
    return list;
}

QString shuffledText(const QString& unit, qsizetype bytes)
{
    const QStringList words = unit.split(u' ', Qt::SkipEmptyParts);
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<qsizetype> pick(0, words.size() - 1);
    QString text;
    for (qsizetype size = 0; size < bytes;) {
        const QString& word = words[pick(random)];
        text += word + u' ';
        size += word.toUtf8().size() + 1;
    }
    return text;
}

QString shapedText(const Shape& shape, qsizetype bytes)
{
    // A generated word with its blank takes about six bytes.
    constexpr qsizetype kBytesPerSpokenWord = 6;
    const QString& unit = shape.unit;
    if (unit.isEmpty())
        return bench::generateTranscript(static_cast<int>(bytes / kBytesPerSpokenWord), kSeed);
    if (shape.shuffled)
        return shuffledText(unit, bytes);
    QString text;
    const qsizetype unitBytes = unit.toUtf8().size();
    text.reserve(unit.size() * (bytes / unitBytes + 1));
    for (qsizetype size = 0; size < bytes; size += unitBytes)
        text += unit;
    return text + shape.end;
}

struct Pass {
    const char* name;
    QString (*run)(const QString&);
};

QString stitchOntoItself(const QString& text)
{
    return TranscriptStitcher::stitch(text, text + QStringLiteral(" end"), kLongAudioOverlap);
}

// The text from the first blank after its middle (a space, a tab or a line break) stitched onto the whole: a
// window that says nothing new.
QString stitchSecondHalf(const QString& text)
{
    qsizetype blank = text.size() / 2;
    while (blank < text.size() && !text[blank].isSpace())
        ++blank;
    return TranscriptStitcher::stitch(text, blank < text.size() ? text.sliced(blank + 1) : QString(), kLongAudioOverlap);
}

QString cleanUpWhole(const QString& text)
{
    return DTC::cleanUpDictatedText(text, true);
}

const std::vector<Pass>& passes()
{
    static const std::vector<Pass> list{
        {"CleanUp", &cleanUpWhole},
        {"NoiseFilter", &DTC::filterTranscriptNoise},
        {"RepeatedTail", &DTC::removeRepeatedTail},
        {"RepeatedPhrases", &DTC::removeRepeatedPhrases},
        {"NearDuplicateTail", &DTC::removeNearDuplicateTail},
        {"CollapseWords", &DTC::collapseRepeatedWords},
        {"SpokenFormatting", &DTC::applySpokenFormatting},
        {"SelfCorrections", &DTC::applySelfCorrections},
        {"Stitch", &stitchOntoItself},
        {"StitchSecondHalf", &stitchSecondHalf},
    };
    return list;
}

qsizetype shapeSweepBytes()
{
    constexpr qsizetype kDefaultKiB = 256;
    bool ok = false;
    const qsizetype kib = qEnvironmentVariableIntValue("VESK_SHAPE_KIB", &ok);
    return (ok && kib > 0 ? kib : kDefaultKiB) << 10;
}

void registerShapeSweep()
{
    const qsizetype bytes = shapeSweepBytes();
    for (const Pass& pass : passes()) {
        for (const Shape& shape : shapes()) {
            const std::string name = std::string("BM_Shape/") + pass.name + "/" + shape.name;
            benchmark::RegisterBenchmark(name.c_str(), [&pass, &shape](benchmark::State& state) {
                const QString text = shapedText(shape, state.range(0));
                for (auto _ : state)
                    benchmark::DoNotOptimize(pass.run(text));
                state.SetComplexityN(state.range(0));
                state.counters["KiB"] = static_cast<double>(state.range(0) / 1024);
            })
                ->Arg(bytes)
                ->Arg(4 * bytes)
                ->MinTime(1.0)
                ->Unit(benchmark::kMillisecond);
        }
    }
}

}  // namespace

#define VESK_WORD_RANGE Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity()

BENCHMARK(BM_NoiseFilter)->VESK_WORD_RANGE;
BENCHMARK(BM_CleanUp)->VESK_WORD_RANGE;
BENCHMARK(BM_NearDuplicateTail)->VESK_WORD_RANGE;
BENCHMARK(BM_RepeatedPhrases)->VESK_WORD_RANGE;
BENCHMARK(BM_VocabularyCorrection)->VESK_WORD_RANGE;
BENCHMARK(BM_BritishSpelling)->VESK_WORD_RANGE;
BENCHMARK(BM_StitchOntoTranscript)->VESK_WORD_RANGE;
BENCHMARK(BM_MeetingNoiseFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeetingCleanUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeetingVocabulary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeetingStitch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordSplitter)->ArgName("punctuationRun")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 1 K to 1 M words, each step four times the last: linear work grows fourfold per step.
#define VESK_STUCK_RANGE RangeMultiplier(4)->Range(1024, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity()
BENCHMARK(BM_NearDuplicateTailOneWord)->VESK_STUCK_RANGE;
BENCHMARK(BM_CleanUpOneWord)->VESK_STUCK_RANGE;
BENCHMARK(BM_CleanUpEmoji)->VESK_STUCK_RANGE;
BENCHMARK(BM_CleanUpGluedEmoji)->VESK_STUCK_RANGE;
BENCHMARK(BM_StitchOneWord)->VESK_STUCK_RANGE;
BENCHMARK(BM_StitchTabSeparated)->VESK_STUCK_RANGE;

int main(int argc, char** argv)
{
    registerShapeSweep();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
