#include "speech/whisper/SafeTensorsWriter.h"

#include "speech/whisper/WhisperError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

namespace vesk {

namespace {

// The data section starts on an 8-byte boundary, so 32-bit tensors can be used in place once mapped.
constexpr int headerAlignment = 8;

QString typeName(TensorType type)
{
    switch (type) {
    case TensorType::f32: return QStringLiteral("F32");
    case TensorType::f16: return QStringLiteral("F16");
    case TensorType::bf16: return QStringLiteral("BF16");
    }
    return {};
}

}  // namespace

std::int64_t SafeTensorsWriter::byteSize(const Entry& entry)
{
    std::int64_t elements = 1;
    for (auto d : entry.shape)
        elements *= d;
    return elements * SafeTensorsFile::elementSize(entry.type);
}

SafeTensorsWriter::SafeTensorsWriter(const QString& path, std::vector<Entry> entries, const QHash<QString, QString>& metadata)
    : m_path(path), m_file(path)
{
    QJsonObject header;
    if (!metadata.isEmpty()) {
        QJsonObject pairs;
        for (auto it = metadata.begin(); it != metadata.end(); ++it)
            pairs.insert(it.key(), it.value());
        header.insert(QStringLiteral("__metadata__"), pairs);
    }
    for (const auto& entry : entries) {
        QJsonArray shape;
        for (auto d : entry.shape)
            shape.append(static_cast<double>(d));
        const std::int64_t bytes = byteSize(entry);
        header.insert(entry.name, QJsonObject{{QStringLiteral("dtype"), typeName(entry.type)},
                                              {QStringLiteral("shape"), shape},
                                              {QStringLiteral("data_offsets"),
                                               QJsonArray{static_cast<double>(m_expected), static_cast<double>(m_expected + bytes)}}});
        m_expected += bytes;
    }
    QByteArray json = QJsonDocument(header).toJson(QJsonDocument::Compact);
    while (json.size() % headerAlignment != 0)
        json.append(' ');
    if (!m_file.open(QIODevice::WriteOnly))
        throw WhisperModelError(QStringLiteral("The model file %1 cannot be written: %2").arg(path, m_file.errorString()));
    uchar length[8];
    qToLittleEndian<quint64>(static_cast<quint64>(json.size()), length);
    write(reinterpret_cast<const char*>(length), sizeof length);
    write(json.constData(), json.size());
}

void SafeTensorsWriter::write(const char* data, std::int64_t bytes)
{
    if (m_file.write(data, bytes) != bytes)
        throw WhisperModelError(QStringLiteral("The model file %1 cannot be written: %2").arg(m_path, m_file.errorString()));
}

void SafeTensorsWriter::append(const char* data, std::int64_t bytes)
{
    if (m_written + bytes > m_expected)
        throw WhisperModelError(QStringLiteral("The model file %1 received more data than its tensors hold.").arg(m_path));
    write(data, bytes);
    m_written += bytes;
}

void SafeTensorsWriter::appendFloats(const std::vector<float>& values)
{
    append(reinterpret_cast<const char*>(values.data()), static_cast<std::int64_t>(values.size() * sizeof(float)));
}

void SafeTensorsWriter::commit()
{
    if (m_written != m_expected)
        throw WhisperModelError(QStringLiteral("The model file %1 is incomplete.").arg(m_path));
    if (!m_file.commit())
        throw WhisperModelError(QStringLiteral("The model file %1 cannot be written: %2").arg(m_path, m_file.errorString()));
}

}  // namespace vesk
