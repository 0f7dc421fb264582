#include "QtPrinters.h"

#include "audio/AudioLevels.h"
#include "audio/PcmChunker.h"
#include "audio/PcmConverter.h"
#include "audio/SystemAudioDiagnostics.h"
#include "platform/AudioSystem.h"
#include "platform/FrameSlicer.h"
#include "platform/linux/PulseAudioSystem.h"

#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

namespace vesk {
namespace {

// Bytes whose every 16-bit sample carries its own index, so that order and copying can be checked.
QByteArray countingBytes(qsizetype byteCount, int firstSample = 0)
{
    QByteArray bytes(byteCount, Qt::Uninitialized);
    for (qsizetype i = 0; i + 1 < byteCount; i += 2)
        qToLittleEndian<qint16>(static_cast<qint16>(firstSample + i / 2), bytes.data() + i);
    return bytes;
}

struct ChunkCase {
    QList<qsizetype> appended;       // bytes appended before each emit
    QList<qsizetype> expectedChunks; // sizes, in order
    qsizetype expectedLeft;
};

class ChunkingRule : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkingRule, CutsPendingBytesIntoBoundedChunksInOrder)
{
    const ChunkCase& c = GetParam();
    PcmChunker chunker;
    QByteArray all;
    QList<QByteArray> chunks;
    int sample = 0;
    for (qsizetype n : c.appended) {
        const QByteArray bytes = countingBytes(n, sample);
        sample += static_cast<int>(n / 2);
        all += bytes;
        chunker.append(bytes);
        chunker.emitChunks([&chunks](QByteArray chunk) { chunks.append(chunk); });
    }
    QList<qsizetype> sizes;
    QByteArray joined;
    for (const QByteArray& chunk : chunks) {
        sizes.append(chunk.size());
        joined += chunk;
    }
    EXPECT_EQ(sizes, c.expectedChunks);
    EXPECT_EQ(chunker.pendingSize(), c.expectedLeft);
    EXPECT_EQ(joined + chunker.takePending(), all) << "chunks and remainder are the input, in order";
}

INSTANTIATE_TEST_SUITE_P(
    PcmChunker, ChunkingRule,
    ::testing::Values(ChunkCase{{3198}, {}, 3198},               // below the minimum: waits
                      ChunkCase{{3198, 2}, {3200}, 0},          // reaches the minimum: one chunk
                      ChunkCase{{3198, 4000}, {7198}, 0},       // the next buffer brings min(total, 8000)
                      ChunkCase{{20000}, {8000, 8000, 4000}, 0},
                      ChunkCase{{8002}, {8000}, 2},
                      ChunkCase{{11198}, {8000}, 3198},
                      ChunkCase{{4096, 4096, 4096}, {4096, 4096, 4096}, 0}));

TEST(PcmChunker, ChunksAreCopiesAndLeaveEvenWithoutAReceiver)
{
    PcmChunker chunker;
    chunker.append(countingBytes(5000));
    chunker.emitChunks(nullptr);
    EXPECT_EQ(chunker.pendingSize(), 0) << "bytes leave whether or not a callback is set";

    chunker.append(countingBytes(4000));
    QByteArray received;
    chunker.emitChunks([&received](QByteArray chunk) { received = chunk; });
    const QByteArray before = received;
    chunker.append(countingBytes(4000, 999));  // reuses the pending buffer
    chunker.emitChunks(nullptr);
    EXPECT_EQ(received, before);
    EXPECT_EQ(received, countingBytes(4000));
}

struct CapacityCase {
    double rate;
    qint64 frames;
    std::optional<qint64> capacity;
};

class OutputCapacity : public ::testing::TestWithParam<CapacityCase> {};

TEST_P(OutputCapacity, IsCeilOfRatioTimesFramesPlusOne)
{
    EXPECT_EQ(PcmConverter::outputCapacity(GetParam().rate, GetParam().frames), GetParam().capacity);
}

INSTANTIATE_TEST_SUITE_P(PcmConverter, OutputCapacity,
                         ::testing::Values(CapacityCase{48000.0, 4800, 1601}, CapacityCase{44100.0, 2048, 745},
                                           CapacityCase{48000.0, 512, 172}, CapacityCase{16000.0, 2048, 2049},
                                           CapacityCase{0.0, 2048, std::nullopt},
                                           CapacityCase{1.0, qint64(1) << 30, std::nullopt}));

TEST(PcmConverter, ExistsOnlyForUsable16kInput)
{
    AudioStreamFormat format = PcmConverter::targetFormat();
    EXPECT_TRUE(PcmConverter::create(format).has_value());
    format.sampleRate = 48000.0;
    EXPECT_FALSE(PcmConverter::create(format).has_value()) << "resampling is the audio server's job";
    format = PcmConverter::targetFormat();
    format.channels = 0;
    EXPECT_FALSE(PcmConverter::create(format).has_value());
    format = PcmConverter::targetFormat();
    format.encoding = AudioSampleEncoding::other;
    EXPECT_FALSE(PcmConverter::create(format).has_value());
}

TEST(PcmConverter, TakesTheFirstChannelAndScalesFloats)
{
    AudioStreamFormat stereoFloat = PcmConverter::targetFormat();
    stereoFloat.channels = 2;
    stereoFloat.encoding = AudioSampleEncoding::float32;
    const std::vector<float> frames{0.5f, -1.0f, -1.0f, 0.25f, 2.0f, 0.0f};  // left, right per frame
    QByteArray bytes(static_cast<qsizetype>(frames.size() * 4), Qt::Uninitialized);
    for (size_t i = 0; i < frames.size(); ++i)
        qToLittleEndian<float>(frames[i], bytes.data() + i * 4);

    const auto converter = PcmConverter::create(stereoFloat);
    ASSERT_TRUE(converter);
    const std::optional<QByteArray> out = converter->convert(AudioInputBuffer{stereoFloat, bytes});
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), 6);
    EXPECT_EQ(qFromLittleEndian<qint16>(out->constData()), 16384);
    EXPECT_EQ(qFromLittleEndian<qint16>(out->constData() + 2), -32767);
    EXPECT_EQ(qFromLittleEndian<qint16>(out->constData() + 4), 32767) << "out-of-range input is clamped";

    AudioInputBuffer mismatched{PcmConverter::targetFormat(), QByteArray(4, '\0')};
    EXPECT_FALSE(converter->convert(mismatched)) << "a buffer of another layout is dropped";
    EXPECT_EQ(converter->convert(AudioInputBuffer{stereoFloat, {}}), QByteArray());
}

TEST(AudioLevels, PeakLevelIsLargestMagnitudeOverFullScale)
{
    const struct {
        std::vector<int16_t> samples;
        float level;
    } cases[] = {
        {{}, 0.0f},
        {{0, 0, 0}, 0.0f},
        {{100, -200, 50}, 200.0f / 32768.0f},
        {{-32768}, 1.0f},
        {{32767}, 32767.0f / 32768.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(AudioLevels::peakLevel(c.samples.data(), static_cast<qsizetype>(c.samples.size())), c.level);
    EXPECT_NEAR(AudioLevels::peakLevel(std::vector<int16_t>{32767}.data(), 1), 0.99997f, 1e-5f);
}

QVector<float> alternating(float magnitude, int count)
{
    QVector<float> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = (i % 2 == 0) ? magnitude : -magnitude;
    return samples;
}

TEST(AudioLevels, BoostBringsQuietAudioTowardsTargetWithinLimits)
{
    const struct {
        float rms;
        float expectedGain;  // 1: returned unchanged
    } cases[] = {
        {0.001f, 1.0f},   // silent
        {0.002f, 16.0f},  // 25 times would be needed; capped
        {0.01f, 5.0f},
        {0.048f, 1.0f},   // 1.0417 is too little to bother
        {0.05f, 1.0f},    // already at the target
        {0.2f, 1.0f},
    };
    for (const auto& c : cases) {
        const QVector<float> input = alternating(c.rms, 1000);
        const QVector<float> output = AudioLevels::boostQuietSamples(input);
        ASSERT_EQ(output.size(), input.size());
        for (int i = 0; i < input.size(); ++i)
            ASSERT_NEAR(output[i], input[i] * c.expectedGain, 1e-5f) << "rms " << c.rms << " sample " << i;
    }
    EXPECT_TRUE(AudioLevels::boostQuietSamples({}).isEmpty());
}

TEST(AudioLevels, BoostClampsToFullScale)
{
    QVector<float> input(4000, 0.0f);
    input[10] = 0.1f;
    input[20] = -0.1f;  // rms 0.00224: gain capped at 16
    const QVector<float> output = AudioLevels::boostQuietSamples(input);
    EXPECT_FLOAT_EQ(output[10], 1.0f);
    EXPECT_FLOAT_EQ(output[20], -1.0f);
    EXPECT_FLOAT_EQ(input[10], 0.1f) << "the input is left alone";
}

AudioInputBuffer int16Buffer(std::initializer_list<qint16> samples)
{
    QByteArray bytes;
    for (qint16 s : samples) {
        char le[2];
        qToLittleEndian<qint16>(s, le);
        bytes.append(le, 2);
    }
    return AudioInputBuffer{PcmConverter::targetFormat(), bytes};
}

TEST(SystemAudioDiagnostics, SustainedSilenceIsNotedAtFiveWindowsAndItsEndOnce)
{
    SystemAudioDiagnostics diagnostics;
    diagnostics.begin(0.0);
    const AudioInputBuffer silent = int16Buffer({0, 0, 0, 0});
    const AudioInputBuffer loud = int16Buffer({0, 1000, -3000, 0});
    QList<std::optional<QString>> notes;
    double now = 0.0;
    auto window = [&](const AudioInputBuffer& buffer) {
        // Two callbacks per window; the second closes it.
        EXPECT_FALSE(diagnostics.observe(buffer, now + 1.0).window);
        now += 2.0;
        const auto observation = diagnostics.observe(buffer, now);
        EXPECT_TRUE(observation.window);
        notes.append(observation.window ? observation.window->lifecycleNote : std::nullopt);
    };
    for (int i = 0; i < 6; ++i)
        window(silent);
    window(loud);
    window(silent);
    EXPECT_EQ(notes, (QList<std::optional<QString>>{std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                    QStringLiteral("system_tap_sustained_silence_start windows=5"),
                                                    std::nullopt,
                                                    QStringLiteral("system_tap_silence_ended afterWindows=6"),
                                                    std::nullopt}));
    EXPECT_EQ(diagnostics.consecutiveSilentWindows(), 1);
}

TEST(SystemAudioDiagnostics, SignalAfterFourSilentWindowsResetsQuietly)
{
    SystemAudioDiagnostics diagnostics;
    diagnostics.begin(0.0);
    for (int i = 1; i <= 4; ++i)
        ASSERT_FALSE(diagnostics.observe(int16Buffer({0, 0}), 2.0 * i).window->lifecycleNote);
    EXPECT_EQ(diagnostics.consecutiveSilentWindows(), 4);
    const auto observation = diagnostics.observe(int16Buffer({0, 5}), 10.0);
    EXPECT_FALSE(observation.window->lifecycleNote);
    EXPECT_EQ(diagnostics.consecutiveSilentWindows(), 0);

    // A new session keeps counting silent windows where the last one stopped.
    for (int i = 1; i <= 3; ++i)
        diagnostics.observe(int16Buffer({0, 0}), 10.0 + 2.0 * i);
    diagnostics.begin(100.0);
    EXPECT_EQ(diagnostics.consecutiveSilentWindows(), 3);
    EXPECT_FALSE(diagnostics.observe(int16Buffer({0}), 101.9).window) << "the window restarts at begin()";
}

TEST(SystemAudioDiagnostics, HealthLineDescribesTheWindow)
{
    SystemAudioDiagnostics diagnostics;
    diagnostics.begin(10.0);
    const auto first = diagnostics.observe(int16Buffer({0, 16384, 0}), 11.0);
    EXPECT_FLOAT_EQ(first.peak, 0.5f);
    const auto second = diagnostics.observe(int16Buffer({0, 0, 0, 0, 0}), 12.5);
    ASSERT_TRUE(second.window);
    EXPECT_EQ(second.window->healthLine,
              QStringLiteral("IOProc alive: 2 callbacks in 2.5s, lastFrameLength=5, bufferFormat=int16, "
                             "rawNonZeroBytes=0, windowMaxAbsSample=0.500000 -> SIGNAL"));
    const auto third = diagnostics.observe(int16Buffer({0, 0}), 14.5);
    EXPECT_TRUE(third.window->healthLine.endsWith(QStringLiteral("windowMaxAbsSample=0.000000 -> SILENCE (all-zero)")));
}

TEST(SystemAudioDiagnostics, PeakReadsFloatAndIntegerSamplesAndNamesFormats)
{
    AudioStreamFormat floats = PcmConverter::targetFormat();
    floats.encoding = AudioSampleEncoding::float32;
    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian<float>(0.25f, bytes.data());
    qToLittleEndian<float>(-0.75f, bytes.data() + 4);
    EXPECT_FLOAT_EQ(SystemAudioDiagnostics::peakOf(AudioInputBuffer{floats, bytes}), 0.75f);
    EXPECT_EQ(SystemAudioDiagnostics::formatName(floats), QStringLiteral("float32"));
    AudioStreamFormat other = floats;
    other.encoding = AudioSampleEncoding::other;
    other.rawFormat = 9;
    EXPECT_FLOAT_EQ(SystemAudioDiagnostics::peakOf(AudioInputBuffer{other, bytes}), 0.0f);
    EXPECT_EQ(SystemAudioDiagnostics::formatName(other), QStringLiteral("other(9)"));
    EXPECT_EQ(SystemAudioDiagnostics::nonZeroBytes(QByteArray("\0a\0b\0", 5)), 2);
}

TEST(AudioSystemStatus, NamesPulseAudioErrorsWithTheirDescriptions)
{
    const struct {
        int status;
        const char* text;
    } cases[] = {
        {0, "PA_OK (OK)"},
        {1, "PA_ERR_ACCESS (Access denied)"},
        {-1, "PA_ERR_ACCESS (Access denied)"},
        {5, "PA_ERR_NOENTITY (No such entity)"},
        {6, "PA_ERR_CONNECTIONREFUSED (Connection refused)"},
        {26, "PA_ERR_BUSY (Device or resource busy)"},
        {27, "PA_ERR_? (Unknown error code)"},
        {560947818, "PA_ERR_? (Unknown error code)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PulseAudioSystem::describeStatus(c.status), QString::fromUtf8(c.text)) << c.status;
}


TEST(FrameSlicer, CutsFragmentsIntoWholeSlicesAndCarriesTheRest)
{
    const struct {
        const char* name;
        qsizetype sliceBytes;
        QList<qsizetype> fragments;
        QList<qsizetype> slices;
        qsizetype pending;
    } cases[] = {
        {"fragment of four slices", 4, {16}, {4, 4, 4, 4}, 0},
        {"fragment of one slice", 4, {4}, {4}, 0},
        {"fragments that split slices", 4, {6, 6, 3}, {4, 4, 4}, 3},
        {"short fragments fill one slice", 4, {1, 1, 1, 1, 1}, {4}, 1},
        {"no slice length passes fragments whole", 0, {6, 3}, {6, 3}, 0},
        {"empty fragment", 4, {0}, {}, 0},
    };
    for (const auto& c : cases) {
        FrameSlicer slicer(c.sliceBytes);
        QByteArray stream;
        for (qsizetype length : c.fragments) {
            for (qsizetype i = 0; i < length; ++i)
                stream.append(static_cast<char>(stream.size()));
        }
        QByteArray sliced;
        QList<qsizetype> sizes;
        qsizetype offset = 0;
        for (qsizetype length : c.fragments) {
            slicer.append(stream.constData() + offset, length, [&](QByteArray slice) {
                sizes << slice.size();
                sliced += slice;
            });
            offset += length;
        }
        EXPECT_EQ(sizes, c.slices) << c.name;
        EXPECT_EQ(slicer.pendingBytes(), c.pending) << c.name;
        // Every byte comes out once, in order, or is still waiting for its slice.
        EXPECT_EQ(sliced, stream.left(stream.size() - c.pending)) << c.name;
    }
}

TEST(FrameSlicer, ClearingOrANewSliceLengthDropsThePartSlice)
{
    QList<QByteArray> slices;
    const auto collect = [&](QByteArray slice) { slices << slice; };
    FrameSlicer slicer(4);
    slicer.append("abc", 3, collect);
    slicer.clear();
    slicer.append("defg", 4, collect);
    EXPECT_EQ(slices, QList<QByteArray>({"defg"}));
    slicer.append("hi", 2, collect);
    slicer.setSliceBytes(2);
    slicer.append("jk", 2, collect);
    EXPECT_EQ(slices, QList<QByteArray>({"defg", "jk"}));
}

}  // namespace
}  // namespace vesk
