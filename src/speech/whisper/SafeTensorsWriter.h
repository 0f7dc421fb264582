#pragma once

#include "speech/whisper/SafeTensorsFile.h"

#include <QHash>
#include <QSaveFile>
#include <QString>
#include <cstdint>
#include <vector>

namespace vesk {

// Writes a safetensors file whose tensors are announced up front and whose data then arrives in that order, in
// pieces of any size, so that a tensor of gigabytes never has to be held in memory. The file appears under its
// name only when `commit` succeeds. Write failures throw WhisperModelError naming the file.
class SafeTensorsWriter {
public:
    struct Entry {
        QString name;
        TensorType type = TensorType::f32;
        std::vector<std::int64_t> shape;
    };

    // `metadata` goes into the header's "__metadata__" (string pairs, as the format has them).
    SafeTensorsWriter(const QString& path, std::vector<Entry> entries, const QHash<QString, QString>& metadata = {});

    void append(const char* data, std::int64_t bytes);
    void appendFloats(const std::vector<float>& values);
    void commit();  // throws unless exactly the announced bytes were written

    static std::int64_t byteSize(const Entry& entry);

private:
    void write(const char* data, std::int64_t bytes);

    QString m_path;
    QSaveFile m_file;
    std::int64_t m_expected = 0;
    std::int64_t m_written = 0;
};

}  // namespace vesk
