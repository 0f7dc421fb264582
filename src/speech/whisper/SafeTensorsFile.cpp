#include "speech/whisper/SafeTensorsFile.h"

#include "core/JsonInteger.h"
#include "speech/whisper/WhisperError.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <qfloat16.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace vesk {

namespace {

// The format caps its header at 100 MB; anything larger is not a tensor file.
constexpr std::int64_t maxHeaderBytes = 100LL * 1024 * 1024;
constexpr std::int64_t lengthFieldBytes = 8;
// Guards the element-count product against overflow long before it could wrap.
constexpr std::int64_t maxElements = std::int64_t(1) << 40;
// Byte offsets within the data: far beyond any file, and exact as JSON numbers.
constexpr std::int64_t maxOffset = std::int64_t(1) << 52;
// Elements narrowed per piece: large enough that handing the read pages back costs nothing beside the reading, small
// enough that a piece's float buffer and its read source stay a few megabytes.
constexpr std::int64_t narrowPiece = std::int64_t(1) << 20;

std::optional<TensorType> typeFromName(const QString& name)
{
    if (name == QLatin1String("F32"))
        return TensorType::f32;
    if (name == QLatin1String("F16"))
        return TensorType::f16;
    if (name == QLatin1String("BF16"))
        return TensorType::bf16;
    return std::nullopt;
}

}  // namespace

std::int64_t SafeTensorsFile::elementSize(TensorType type)
{
    return type == TensorType::f32 ? 4 : 2;
}

QString SafeTensorsFile::shapeText(const std::vector<std::int64_t>& shape)
{
    QStringList parts;
    for (auto d : shape)
        parts << QString::number(d);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

SafeTensorsFile::SafeTensorsFile(const QString& path) : m_path(path), m_file(path)
{
    const QString name = QFileInfo(path).fileName();
    if (!m_file.exists())
        throw WhisperModelError(QStringLiteral("The model file %1 is missing.").arg(path));
    if (!m_file.open(QIODevice::ReadOnly))
        throw WhisperModelError(QStringLiteral("The model file %1 cannot be opened: %2").arg(path, m_file.errorString()));
    m_size = m_file.size();
    if (m_size < lengthFieldBytes)
        throw WhisperModelError(QStringLiteral("The model file %1 is truncated.").arg(path));
    m_map = m_file.map(0, m_size);
    if (!m_map)
        throw WhisperModelError(QStringLiteral("The model file %1 cannot be mapped: %2").arg(path, m_file.errorString()));
    parseHeader();
}

SafeTensorsFile::~SafeTensorsFile()
{
    if (m_map)
        m_file.unmap(const_cast<uchar*>(m_map));
}

void SafeTensorsFile::parseHeader()
{
    const auto headerBytes = static_cast<std::int64_t>(qFromLittleEndian<quint64>(m_map));
    if (headerBytes < 2 || headerBytes > maxHeaderBytes)
        throw WhisperModelError(QStringLiteral("The model file %1 is not a tensor file (bad header length).").arg(m_path));
    if (lengthFieldBytes + headerBytes > m_size)
        throw WhisperModelError(QStringLiteral("The model file %1 is truncated (header incomplete).").arg(m_path));
    m_dataOffset = lengthFieldBytes + headerBytes;

    QJsonParseError parseError;
    const auto document = QJsonDocument::fromJson(
        QByteArray::fromRawData(reinterpret_cast<const char*>(m_map + lengthFieldBytes), static_cast<qsizetype>(headerBytes)),
        &parseError);
    if (!document.isObject())
        throw WhisperModelError(QStringLiteral("The model file %1 has a malformed header: %2").arg(m_path, parseError.errorString()));

    const std::int64_t dataBytes = m_size - m_dataOffset;
    const QJsonObject header = document.object();
    for (auto it = header.begin(); it != header.end(); ++it) {
        if (it.key() == QLatin1String("__metadata__")) {
            const QJsonObject metadata = it.value().toObject();
            for (auto m = metadata.begin(); m != metadata.end(); ++m) {
                if (m.value().isString())
                    m_metadata.insert(m.key(), m.value().toString());
            }
            continue;
        }
        const QJsonObject entry = it.value().toObject();
        const auto malformed = [&] {
            return WhisperModelError(QStringLiteral("The model file %1 describes tensor %2 incorrectly.").arg(m_path, it.key()));
        };
        const auto type = typeFromName(entry.value(QLatin1String("dtype")).toString());
        const QJsonArray shape = entry.value(QLatin1String("shape")).toArray();
        const QJsonArray offsets = entry.value(QLatin1String("data_offsets")).toArray();
        if (offsets.size() != 2 || !entry.value(QLatin1String("shape")).isArray())
            throw malformed();
        // Offsets and sizes are checked as numbers before they become integers: a header may hold 1e30.
        const auto begin = jsonInteger(offsets.at(0), 0, maxOffset);
        const auto end = jsonInteger(offsets.at(1), 0, maxOffset);
        if (!begin || !end || *end < *begin)
            throw malformed();
        TensorInfo info;
        info.begin = *begin;
        info.end = *end;
        if (info.end > dataBytes)
            throw WhisperModelError(QStringLiteral("The model file %1 is truncated (tensor %2 lies past its end).").arg(m_path, it.key()));
        if (!type)
            continue;  // a tensor of a type we never read; its byte range was still checked
        info.type = *type;
        std::int64_t elements = 1;
        for (const auto& d : shape) {
            const auto dim = jsonInteger(d, 0, maxElements);
            if (!dim || (*dim > 0 && elements > maxElements / *dim))
                throw malformed();
            info.shape.push_back(*dim);
            elements *= *dim;
        }
        if (elements * elementSize(info.type) != info.end - info.begin)
            throw malformed();
        m_tensors.insert(it.key(), std::move(info));
    }
}

const TensorInfo& SafeTensorsFile::info(const QString& name) const
{
    auto it = m_tensors.constFind(name);
    if (it == m_tensors.constEnd())
        throw WhisperModelError(QStringLiteral("The model file %1 lacks the tensor %2.").arg(m_path, name));
    return *it;
}

void SafeTensorsFile::check(const QString& name, const std::vector<std::int64_t>& expectedShape) const
{
    const TensorInfo& t = info(name);
    if (t.shape != expectedShape)
        throw WhisperModelError(QStringLiteral("The tensor %1 in %2 has the shape %3; the model needs %4.")
                                    .arg(name, m_path, shapeText(t.shape), shapeText(expectedShape)));
}

const float* SafeTensorsFile::floats(const QString& name, const std::vector<std::int64_t>& expectedShape)
{
    check(name, expectedShape);
    const TensorInfo& t = info(name);
    const uchar* source = m_map + m_dataOffset + t.begin;
    const std::int64_t count = (t.end - t.begin) / elementSize(t.type);
    if (t.type == TensorType::f32 && reinterpret_cast<std::uintptr_t>(source) % alignof(float) == 0)
        return reinterpret_cast<const float*>(source);

    std::vector<float>& out = m_converted.emplace_back(static_cast<std::size_t>(count));
    switch (t.type) {
    case TensorType::f32:
        std::memcpy(out.data(), source, static_cast<std::size_t>(count) * sizeof(float));
        break;
    case TensorType::f16:
        if (reinterpret_cast<std::uintptr_t>(source) % alignof(qfloat16) == 0) {
            qFloatFromFloat16(out.data(), reinterpret_cast<const qfloat16*>(source), count);
        } else {
            for (std::int64_t i = 0; i < count; ++i) {
                qfloat16 h;
                std::memcpy(&h, source + 2 * i, 2);
                out[static_cast<std::size_t>(i)] = static_cast<float>(h);
            }
        }
        break;
    case TensorType::bf16:
        // A bfloat16 is the upper half of a float32.
        for (std::int64_t i = 0; i < count; ++i) {
            const quint32 bits = quint32(qFromLittleEndian<quint16>(source + 2 * i)) << 16;
            std::memcpy(&out[static_cast<std::size_t>(i)], &bits, sizeof(float));
        }
        break;
    }
    m_convertedRanges.emplace_back(m_dataOffset + t.begin, m_dataOffset + t.end);
    return out.data();
}

const Half* SafeTensorsFile::halves(const QString& name, const std::vector<std::int64_t>& expectedShape)
{
    check(name, expectedShape);
    const TensorInfo& t = info(name);
    const uchar* source = m_map + m_dataOffset + t.begin;
    if (t.type == TensorType::f16 && reinterpret_cast<std::uintptr_t>(source) % alignof(Half) == 0)
        return reinterpret_cast<const Half*>(source);

    std::vector<Half>& out = m_narrowed.emplace_back(static_cast<std::size_t>((t.end - t.begin) / elementSize(t.type)));
    narrow(name, expectedShape, [&out](std::int64_t first, const Half* values, std::int64_t count) {
        std::memcpy(out.data() + first, values, static_cast<std::size_t>(count) * sizeof(Half));
    });
    return out.data();
}

void SafeTensorsFile::narrow(const QString& name, const std::vector<std::int64_t>& expectedShape, const HalfSink& sink)
{
    check(name, expectedShape);
    const TensorInfo& t = info(name);
    const uchar* source = m_map + m_dataOffset + t.begin;
    const std::int64_t count = (t.end - t.begin) / elementSize(t.type);
    const std::int64_t size = elementSize(t.type);
    // Read straight from the mapping where the elements are aligned; otherwise through a float buffer. Neither a
    // third form nor the whole source of even the largest tensor is ever held.
    const bool alignedFloats = t.type == TensorType::f32 && reinterpret_cast<std::uintptr_t>(source) % alignof(float) == 0;
    const bool alignedHalves = t.type == TensorType::f16 && reinterpret_cast<std::uintptr_t>(source) % alignof(Half) == 0;
    const std::int64_t piece = std::min(narrowPiece, count);
    std::vector<float> buffer(alignedFloats || t.type == TensorType::f16 ? 0 : static_cast<std::size_t>(piece));
    std::vector<Half> halves(alignedHalves ? 0 : static_cast<std::size_t>(piece));
    const HalfKernels& kernels = HalfPrecision::kernels();
    const std::int64_t page = sysconf(_SC_PAGESIZE);
    std::int64_t releasedTo = m_dataOffset + t.begin;
    for (std::int64_t first = 0; first < count; first += piece) {
        const std::int64_t n = std::min(piece, count - first);
        const uchar* from = source + first * size;
        const Half* values = halves.data();
        switch (t.type) {
        case TensorType::f32:
            if (!alignedFloats)
                std::memcpy(buffer.data(), from, static_cast<std::size_t>(n) * sizeof(float));
            kernels.narrow(alignedFloats ? reinterpret_cast<const float*>(from) : buffer.data(), halves.data(), n);
            break;
        case TensorType::f16:
            if (alignedHalves)
                values = reinterpret_cast<const Half*>(from);
            else
                std::memcpy(halves.data(), from, static_cast<std::size_t>(n) * sizeof(Half));
            break;
        case TensorType::bf16:
            // A bfloat16 is the upper half of a float32.
            for (std::int64_t i = 0; i < n; ++i) {
                const quint32 bits = quint32(qFromLittleEndian<quint16>(from + 2 * i)) << 16;
                std::memcpy(&buffer[static_cast<std::size_t>(i)], &bits, sizeof(float));
            }
            kernels.narrow(buffer.data(), halves.data(), n);
            break;
        }
        sink(first, values, n);
        // Up to the last whole page read; the page holding the tensor's end may be shared with the next tensor.
        const std::int64_t readTo = (m_dataOffset + t.begin + (first + n) * size) / page * page;
        release(releasedTo, readTo);
        releasedTo = std::max(releasedTo, readTo);
    }
}

QByteArray SafeTensorsFile::headerDigest() const
{
    return QCryptographicHash::hash(QByteArrayView(m_map, m_dataOffset), QCryptographicHash::Sha256).toHex();
}

void SafeTensorsFile::readAhead() const
{
    // Faulting every page in now, in one call, costs what reading the file costs; left to first use, the same
    // pages fault in one by one inside the first transcription. A kernel without the call reads ahead instead.
    auto* begin = const_cast<uchar*>(m_map);
    if (madvise(begin, static_cast<std::size_t>(m_size), MADV_POPULATE_READ) != 0)
        madvise(begin, static_cast<std::size_t>(m_size), MADV_WILLNEED);
}

bool SafeTensorsFile::inPlace(const void* data) const
{
    const auto* p = static_cast<const uchar*>(data);
    return p >= m_map && p < m_map + m_size;
}

void SafeTensorsFile::release(std::int64_t begin, std::int64_t end) const
{
    // Only whole pages inside the range: a page shared with a neighbouring tensor may still be read in place. The
    // mapping is of the file, read-only, so a page handed back is simply read again if it is ever touched.
    const std::int64_t page = sysconf(_SC_PAGESIZE);
    const std::int64_t first = (begin + page - 1) / page * page;
    const std::int64_t last = end / page * page;
    if (last > first)
        madvise(const_cast<uchar*>(m_map) + first, static_cast<std::size_t>(last - first), MADV_DONTNEED);
}

void SafeTensorsFile::releaseConvertedSource()
{
    for (const auto& [begin, end] : m_convertedRanges)
        release(begin, end);
    m_convertedRanges.clear();
}

}  // namespace vesk
