#include "core/ReferenceDate.h"
#include "meeting/transcript/CheckpointSummary.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <array>
#include <gtest/gtest.h>
#include <random>

// The readers of the checkpoint and of the segment file take whatever is on disk: a file cut by a crash, edited by
// hand, copied from elsewhere. Mutated forms of a small seed corpus go through them; under the sanitizers any
// undefined conversion ends the run, and in every build whatever decodes must hold values in range and survive a
// round trip unchanged. The inputs that once broke a reader stay as reproducers and are replayed first.
using namespace vesk;

namespace {

constexpr unsigned kSeed = 20261213;
constexpr int kMutationsPerSeed = 4000;
constexpr qint64 kLastSamplePosition = qint64(1) << 53;
constexpr qint64 kLastSpeakerIndex = std::numeric_limits<int>::max();

QString dataFolder(const char* name)
{
    return QStringLiteral(VESK_MEETING_FUZZ_DATA "/") + QLatin1String(name);
}

struct Input {
    QString name;
    QByteArray bytes;
};

QList<Input> inputs(const char* folder, const QString& pattern)
{
    QList<Input> found;
    const QDir dir(dataFolder(folder));
    for (const QString& name : dir.entryList({pattern}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            found.append({name, file.readAll()});
    }
    return found;
}

// Numbers at the edges of what the readers convert: beyond 64 bits, beyond exact doubles, negative, huge exponents.
const std::array<const char*, 14> kEdgeNumbers{"1e300", "-1e300", "1e400", "9223372036854775808", "-9.3e18",
                                               "9007199254740993", "4294967296", "2147483648", "-1", "-0",
                                               "0.5", "1e-320", "\"7\"", "null"};

class Mutator {
public:
    explicit Mutator(unsigned seed) : m_random(seed) {}

    QByteArray mutate(QByteArray bytes)
    {
        const int steps = pick(1, 4);
        for (int step = 0; step < steps; ++step)
            bytes = mutateOnce(std::move(bytes));
        return bytes;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }

    QByteArray mutateOnce(QByteArray bytes)
    {
        if (bytes.isEmpty())
            return QByteArray(1, char(pick(0, 255)));
        const int at = pick(0, int(bytes.size()) - 1);
        switch (pick(0, 6)) {
        case 0:
            bytes[at] = char(bytes[at] ^ (1 << pick(0, 7)));
            break;
        case 1:
            bytes.insert(at, char(pick(0, 255)));
            break;
        case 2:
            bytes.remove(at, pick(1, 8));
            break;
        case 3:
            bytes.truncate(at);
            break;
        case 4:
            bytes.insert(at, bytes.mid(pick(0, int(bytes.size()) - 1), pick(1, 40)));
            break;
        default:
            return replaceNumber(std::move(bytes), at);
        }
        return bytes;
    }

    // Swaps the number at or after `at` for an edge value: most faults hide in the conversions.
    QByteArray replaceNumber(QByteArray bytes, int at)
    {
        qsizetype start = at;
        while (start < bytes.size() && !(std::isdigit(static_cast<unsigned char>(bytes[start])) || bytes[start] == '-'))
            ++start;
        if (start >= bytes.size())
            return bytes;
        qsizetype end = start + 1;
        while (end < bytes.size() && std::strchr("0123456789.eE+-", bytes[end]) != nullptr)
            ++end;
        return bytes.replace(start, end - start, kEdgeNumbers[size_t(pick(0, int(kEdgeNumbers.size()) - 1))]);
    }

    std::mt19937 m_random;
};

bool inRange(const std::optional<qint64>& value, qint64 high)
{
    return !value || (*value >= 0 && *value <= high);
}

void checkSegment(const PersistedTranscriptSegment& segment, const QString& input)
{
    EXPECT_TRUE(segment.date.isValid()) << input.toStdString();
    EXPECT_TRUE(inRange(segment.endSample, kLastSamplePosition)) << input.toStdString();
    EXPECT_TRUE(inRange(segment.themSpeakerIndex, kLastSpeakerIndex)) << input.toStdString();
    EXPECT_TRUE(inRange(segment.meSpeakerIndex, kLastSpeakerIndex)) << input.toStdString();
    const auto again = PersistedTranscriptSegment::fromJson(segment.toJson());
    EXPECT_TRUE(again && *again == segment) << "changed in a round trip: " << input.toStdString();
}

void readCheckpoint(const QByteArray& bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return;
    const std::optional<TranscriptCheckpoint> checkpoint = TranscriptCheckpoint::fromJson(document.object());
    if (!checkpoint)
        return;
    const QString input = QString::fromUtf8(bytes);
    EXPECT_TRUE(checkpoint->startedAt.isValid() && checkpoint->updatedAt.isValid()) << input.toStdString();
    EXPECT_TRUE(std::isfinite(checkpoint->durationSeconds)) << input.toStdString();
    EXPECT_TRUE(!checkpoint->savedAudioStartedAt || checkpoint->savedAudioStartedAt->isValid()) << input.toStdString();
    EXPECT_TRUE(inRange(checkpoint->meTranscribedSamples, kLastSamplePosition)) << input.toStdString();
    EXPECT_TRUE(inRange(checkpoint->themTranscribedSamples, kLastSamplePosition)) << input.toStdString();
    for (const PersistedTranscriptSegment& segment : checkpoint->segments)
        checkSegment(segment, input);
    const auto again = TranscriptCheckpoint::fromJson(checkpoint->toJson());
    EXPECT_TRUE(again && *again == *checkpoint) << "changed in a round trip: " << input.toStdString();
}

// The short read of a checkpoint never refuses what the full read takes, and reads the same identifier, start and
// mark; a document that reads as an object but whose identifier or start the full read refuses, it refuses too.
void readCheckpointSummary(const QByteArray& bytes)
{
    const std::optional<CheckpointSummary> summary = CheckpointSummary::fromBytes(bytes);
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return;
    const QString input = QString::fromUtf8(bytes);
    const std::optional<TranscriptCheckpoint> checkpoint = TranscriptCheckpoint::fromJson(document.object());
    if (checkpoint) {
        ASSERT_TRUE(summary.has_value()) << "refused what the full read takes: " << input.toStdString();
        EXPECT_EQ(summary->meetingID, checkpoint->meetingID) << input.toStdString();
        EXPECT_EQ(summary->startedAt, checkpoint->startedAt) << input.toStdString();
        EXPECT_EQ(summary->audioAwaitsLanguage, checkpoint->audioAwaitsLanguage) << input.toStdString();
        return;
    }
    const QJsonValue id = document.object().value(QLatin1String("meetingID"));
    const QJsonValue start = document.object().value(QLatin1String("startedAt"));
    const bool fieldsRead = id.isString() && start.isDouble() && std::isfinite(start.toDouble())
                            && ReferenceDate::fromSecondsSinceReference(start.toDouble()).isValid();
    if (!fieldsRead) {
        EXPECT_FALSE(summary.has_value()) << "took what the full read refuses in its fields: " << input.toStdString();
    } else if (summary) {
        EXPECT_EQ(summary->meetingID, id.toString()) << input.toStdString();
    }
}

void readSegmentLines(const QByteArray& bytes)
{
    const QString input = QString::fromUtf8(bytes);
    for (const PersistedTranscriptSegment& segment : PersistedTranscriptSegment::fromJsonLines(bytes))
        checkSegment(segment, input);
}

void fuzz(const char* pattern, void (*read)(const QByteArray&))
{
    const QList<Input> seeds = inputs("seeds", QLatin1String(pattern));
    ASSERT_FALSE(seeds.isEmpty()) << "no seed in " << dataFolder("seeds").toStdString();
    Mutator mutator(kSeed);
    for (const Input& seed : seeds) {
        read(seed.bytes);
        for (int i = 0; i < kMutationsPerSeed && !::testing::Test::HasFailure(); ++i)
            read(mutator.mutate(seed.bytes));
    }
}

}  // namespace

TEST(MeetingFileFuzz, ReproducersDecodeIntoValuesInRangeOrNotAtAll)
{
    const QList<Input> checkpoints = inputs("reproducers", QStringLiteral("checkpoint-*.json"));
    const QList<Input> segmentFiles = inputs("reproducers", QStringLiteral("segments-*.jsonl"));
    ASSERT_FALSE(checkpoints.isEmpty());
    ASSERT_FALSE(segmentFiles.isEmpty());
    for (const Input& input : checkpoints) {
        SCOPED_TRACE(input.name.toStdString());
        readCheckpoint(input.bytes);
    }
    for (const Input& input : segmentFiles) {
        SCOPED_TRACE(input.name.toStdString());
        readSegmentLines(input.bytes);
    }
}

TEST(MeetingFileFuzz, CheckpointReaderHoldsUnderMutatedCheckpoints)
{
    fuzz("checkpoint-*.json", readCheckpoint);
}

TEST(MeetingFileFuzz, CheckpointShortReadAgreesWithTheFullReadUnderMutatedCheckpoints)
{
    for (const Input& input : inputs("reproducers", QStringLiteral("checkpoint-*.json"))) {
        SCOPED_TRACE(input.name.toStdString());
        readCheckpointSummary(input.bytes);
    }
    fuzz("checkpoint-*.json", readCheckpointSummary);
}

TEST(MeetingFileFuzz, SegmentLineReaderHoldsUnderMutatedSegmentFiles)
{
    fuzz("segments-*.jsonl", readSegmentLines);
}
