#include "speech/whisper/SafeTensorsFile.h"
#include "speech/whisper/SafeTensorsWriter.h"
#include "speech/whisper/WhisperError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <qfloat16.h>

#include <cstring>

using namespace vesk;

namespace {

// Values every one of the three element types holds exactly.
const std::vector<float> exactValues = {0.0f, 1.0f, -2.0f, 0.5f, 1024.0f, -0.125f};

std::vector<char> narrow(TensorType type, const std::vector<float>& values)
{
    std::vector<char> bytes;
    for (float v : values) {
        quint16 bits;
        if (type == TensorType::f16) {
            const qfloat16 h(v);
            std::memcpy(&bits, &h, 2);
        } else {
            quint32 wide;
            std::memcpy(&wide, &v, 4);
            bits = static_cast<quint16>(wide >> 16);
        }
        bytes.push_back(static_cast<char>(bits & 0xff));
        bytes.push_back(static_cast<char>(bits >> 8));
    }
    return bytes;
}

QString writeSample(const QString& path, TensorType type)
{
    SafeTensorsWriter writer(path, {{"a", type, {2, 3}}, {"b", type, {3}}});
    for (int i = 0; i < 2; ++i) {
        std::vector<float> values = i == 0 ? exactValues : std::vector<float>{7.0f, -7.0f, 3.0f};
        if (type == TensorType::f32) {
            writer.appendFloats(values);
        } else {
            const auto bytes = narrow(type, values);
            writer.append(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        }
    }
    writer.commit();
    return path;
}

QByteArray rawFile(const QByteArray& header, const QByteArray& data)
{
    QByteArray bytes(8, '\0');
    qToLittleEndian<quint64>(static_cast<quint64>(header.size()), bytes.data());
    return bytes + header + data;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

class SafeTensorsTypes : public ::testing::TestWithParam<TensorType> {};

TEST_P(SafeTensorsTypes, ReadsBackWhatWasWrittenAsFloats)
{
    QTemporaryDir dir;
    SafeTensorsFile file(writeSample(dir.filePath("t.safetensors"), GetParam()));
    const float* a = file.floats("a", {2, 3});
    const float* b = file.floats("b", {3});
    EXPECT_EQ(std::vector<float>(a, a + 6), exactValues);
    EXPECT_EQ(std::vector<float>(b, b + 3), (std::vector<float>{7.0f, -7.0f, 3.0f}));
    EXPECT_EQ(file.info("a").type, GetParam());
}

TEST_P(SafeTensorsTypes, ReadsBackWhatWasWrittenAsHalves)
{
    QTemporaryDir dir;
    SafeTensorsFile file(writeSample(dir.filePath("t.safetensors"), GetParam()));
    const Half* a = file.halves("a", {2, 3});
    const Half* b = file.halves("b", {3});
    std::vector<float> values;
    for (int i = 0; i < 6; ++i)
        values.push_back(HalfPrecision::toFloat(a[i]));
    EXPECT_EQ(values, exactValues);
    EXPECT_EQ(HalfPrecision::toFloat(b[1]), -7.0f);
    // A float16 tensor is never copied, let alone widened; the others are narrowed into memory of the file's own.
    EXPECT_EQ(file.inPlace(a), GetParam() == TensorType::f16);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, SafeTensorsTypes, ::testing::Values(TensorType::f32, TensorType::f16, TensorType::bf16));

TEST(SafeTensors, F32TensorsAreUsedInPlaceFromTheMapping)
{
    QTemporaryDir dir;
    SafeTensorsFile file(writeSample(dir.filePath("t.safetensors"), TensorType::f32));
    // Asking twice returns the same memory: nothing was copied.
    EXPECT_EQ(file.floats("a", {2, 3}), file.floats("a", {2, 3}));
}

TEST(SafeTensors, F32TensorsAreNarrowedToTheNearestFloat16)
{
    // Values between float16 neighbours, a tie that goes to the even neighbour, and one past the largest float16.
    const std::vector<float> values{1.0f + 1.0f / 4096.0f, 1.0f + 3.0f / 4096.0f, 0.1f, -1e-6f, 70000.0f, 1.0f + 1.0f / 2048.0f};
    QTemporaryDir dir;
    const QString path = dir.filePath("n.safetensors");
    SafeTensorsWriter writer(path, {{"v", TensorType::f32, {static_cast<std::int64_t>(values.size())}}});
    writer.appendFloats(values);
    writer.commit();
    SafeTensorsFile file(path);
    const Half* h = file.halves("v", {static_cast<std::int64_t>(values.size())});
    EXPECT_FALSE(file.inPlace(h));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const qfloat16 expected(values[i]);
        quint16 bits;
        std::memcpy(&bits, &expected, sizeof bits);
        EXPECT_EQ(h[i], bits) << values[i];
    }
    // The float32 values are still there for whoever reads them as such after the narrowing gave their pages back.
    const float* f = file.floats("v", {static_cast<std::int64_t>(values.size())});
    EXPECT_EQ(std::vector<float>(f, f + values.size()), values);
}

struct BrokenFile {
    const char* name;
    QByteArray bytes;
    const char* expectedText;
};

class SafeTensorsBroken : public ::testing::TestWithParam<BrokenFile> {};

TEST_P(SafeTensorsBroken, FailsWithAnErrorNamingTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("broken.safetensors");
    writeBytes(path, GetParam().bytes);
    try {
        SafeTensorsFile file(path);
        file.floats("a", {2});
        FAIL() << "no error for " << GetParam().name;
    } catch (const WhisperModelError& error) {
        EXPECT_TRUE(error.description().contains(path)) << error.description().toStdString();
        EXPECT_TRUE(error.description().contains(QLatin1String(GetParam().expectedText))) << error.description().toStdString();
    }
}

const QByteArray goodHeader = R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})";

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeTensorsBroken,
    ::testing::Values(BrokenFile{"empty", QByteArray(), "truncated"},
                      BrokenFile{"header cut short", rawFile(goodHeader, QByteArray(8, '\0')).left(30), "truncated"},
                      BrokenFile{"data cut short", rawFile(goodHeader, QByteArray(4, '\0')), "truncated"},
                      BrokenFile{"absurd header length", QByteArray::fromHex("ffffffffffffff7f") + goodHeader, "not a tensor file"},
                      BrokenFile{"header not JSON", rawFile("{not json", QByteArray(8, '\0')), "malformed header"},
                      BrokenFile{"size disagrees with shape",
                                 rawFile(R"({"a":{"dtype":"F32","shape":[3],"data_offsets":[0,8]}})", QByteArray(8, '\0')), "incorrectly"},
                      BrokenFile{"negative offset",
                                 rawFile(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[-8,0]}})", QByteArray(8, '\0')), "incorrectly"},
                      BrokenFile{"huge offset",
                                 rawFile(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[1e30,1e30]}})", QByteArray(8, '\0')), "incorrectly"},
                      BrokenFile{"fractional offset",
                                 rawFile(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":[0,7.5]}})", QByteArray(8, '\0')), "incorrectly"},
                      BrokenFile{"offset as text",
                                 rawFile(R"({"a":{"dtype":"F32","shape":[2],"data_offsets":["0",8]}})", QByteArray(8, '\0')), "incorrectly"},
                      BrokenFile{"huge dimension",
                                 rawFile(R"({"a":{"dtype":"F32","shape":[1e30],"data_offsets":[0,8]}})", QByteArray(8, '\0')), "incorrectly"},
                      BrokenFile{"fractional dimension",
                                 rawFile(R"({"a":{"dtype":"F32","shape":[2.5],"data_offsets":[0,8]}})", QByteArray(8, '\0')), "incorrectly"},
                      BrokenFile{"tensor absent", rawFile(R"({"b":{"dtype":"F32","shape":[2],"data_offsets":[0,8]}})", QByteArray(8, '\0')), "lacks the tensor a"},
                      BrokenFile{"wrong shape", rawFile(R"({"a":{"dtype":"F32","shape":[1,2],"data_offsets":[0,8]}})", QByteArray(8, '\0')), "[1, 2]"}),
    [](const auto& info) {
        QString name = QLatin1String(info.param.name);
        name.replace(' ', '_');
        return name.toStdString();
    });

TEST(SafeTensors, AMissingFileIsNamed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("absent.safetensors");
    try {
        SafeTensorsFile file(path);
        FAIL();
    } catch (const WhisperModelError& error) {
        EXPECT_EQ(error.description(), QStringLiteral("The model file %1 is missing.").arg(path));
    }
}

TEST(SafeTensors, WriterRefusesToCommitFewerBytesThanAnnounced)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("short.safetensors");
    SafeTensorsWriter writer(path, {{"a", TensorType::f32, {4}}});
    writer.appendFloats({1.0f, 2.0f});
    EXPECT_THROW(writer.commit(), WhisperModelError);
    EXPECT_FALSE(QFile::exists(path));
}
