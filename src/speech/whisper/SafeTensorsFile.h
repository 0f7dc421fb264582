#pragma once

#include "speech/whisper/HalfKernels.h"

#include <QFile>
#include <QHash>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace vesk {

// Element types of the tensor files this program reads (the published checkpoints come in these three).
enum class TensorType { f32, f16, bf16 };

struct TensorInfo {
    TensorType type = TensorType::f32;
    std::vector<std::int64_t> shape;
    std::int64_t begin = 0;  // byte range inside the data section
    std::int64_t end = 0;
};

// A safetensors file: an 8-byte little-endian header length, a JSON header naming every tensor with its type,
// shape and byte range, then the raw data. The file is memory-mapped; tensors already in the form asked for are
// used in place, others are converted once, when first asked for. Every malformed or truncated file is a
// WhisperModelError naming the file; nothing is trusted before it is checked against the file's real size.
class SafeTensorsFile {
public:
    explicit SafeTensorsFile(const QString& path);
    ~SafeTensorsFile();

    SafeTensorsFile(const SafeTensorsFile&) = delete;
    SafeTensorsFile& operator=(const SafeTensorsFile&) = delete;

    const QString& path() const { return m_path; }
    bool contains(const QString& name) const { return m_tensors.contains(name); }
    const TensorInfo& info(const QString& name) const;  // throws when absent
    QStringList names() const { return m_tensors.keys(); }
    std::int64_t dataOffset() const { return m_dataOffset; }
    std::int64_t size() const { return m_size; }
    // The header's free-form string pairs ("__metadata__"); other values there are ignored.
    const QHash<QString, QString>& metadata() const { return m_metadata; }
    // SHA-256 (hex) of the length field and the header: what names, types, shapes and places every tensor.
    QByteArray headerDigest() const;

    // The tensor as 32-bit floats. Throws WhisperModelError naming the file and tensor when the tensor is absent
    // or its shape differs from `expectedShape`.
    const float* floats(const QString& name, const std::vector<std::int64_t>& expectedShape);
    // The tensor as float16 (see HalfKernels.h). A float16 tensor is used in place; a float32 or bfloat16 one is
    // rounded into memory of our own, and the pages it was read from are handed back to the system at once, so
    // that a model narrowed at load never holds both forms of more than one tensor.
    const Half* halves(const QString& name, const std::vector<std::int64_t>& expectedShape);
    // The tensor rounded to float16 in consecutive pieces, each handed to `sink` with its first element's index,
    // the source pages each piece was read from handed back to the system once it is read. For a float16 tensor
    // the pieces are its own data.
    using HalfSink = std::function<void(std::int64_t first, const Half* values, std::int64_t count)>;
    void narrow(const QString& name, const std::vector<std::int64_t>& expectedShape, const HalfSink& sink);
    // Brings the whole file into memory now, so that first use does not fault it in page by page.
    void readAhead() const;
    // Whether `data` lies in the file's mapping: a tensor used in place rather than converted.
    bool inPlace(const void* data) const;
    // The same checks as `floats`, without reading the data.
    void check(const QString& name, const std::vector<std::int64_t>& expectedShape) const;

    // Returns the pages of converted (16-bit) tensors to the system: their floats now live in memory of our own.
    void releaseConvertedSource();

    static std::int64_t elementSize(TensorType type);
    static QString shapeText(const std::vector<std::int64_t>& shape);

private:
    void parseHeader();
    void release(std::int64_t begin, std::int64_t end) const;

    QString m_path;
    QFile m_file;
    const uchar* m_map = nullptr;
    std::int64_t m_size = 0;
    std::int64_t m_dataOffset = 0;
    QHash<QString, TensorInfo> m_tensors;
    QHash<QString, QString> m_metadata;
    std::deque<std::vector<float>> m_converted;
    std::deque<std::vector<Half>> m_narrowed;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_convertedRanges;
};

}  // namespace vesk
