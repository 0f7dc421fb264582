#include "speech/whisper/HalfWeightsCache.h"

#include "speech/whisper/SafeTensorsWriter.h"
#include "speech/whisper/WhisperError.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

#include <algorithm>

namespace vesk {

namespace {

// Written into every cache; a cache of another layout (a later program's) is rebuilt, not misread.
constexpr auto halfCacheLayout = "1";
constexpr auto halfCacheLayoutKey = "vesk.layout";
constexpr auto halfCacheSourceBytesKey = "vesk.source_bytes";
constexpr auto halfCacheSourceModifiedKey = "vesk.source_modified_ns";
constexpr auto halfCacheSourceChangedKey = "vesk.source_changed_ns";
constexpr auto halfCacheSourceInodeKey = "vesk.source_inode";
constexpr auto halfCacheSourceHeaderKey = "vesk.source_header_sha256";
constexpr auto halfCacheSuffix = ".float16";

// The source's tensors the cache holds, in the order they lie in the source, so that it is read front to back.
QStringList halfCacheTensors(const SafeTensorsFile& source)
{
    QStringList names;
    for (const QString& name : source.names()) {
        if (HalfWeightsCache::holds(source.info(name)))
            names << name;
    }
    std::sort(names.begin(), names.end(),
              [&source](const QString& a, const QString& b) { return source.info(a).begin < source.info(b).begin; });
    return names;
}

std::int64_t nanoseconds(const timespec& time)
{
    return std::int64_t(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

QString HalfWeightsCache::pathFor(const QString& sourcePath)
{
    const QFileInfo info(sourcePath);
    return info.dir().filePath(info.completeBaseName() + QLatin1String(halfCacheSuffix) + QLatin1Char('.') + info.suffix());
}

bool HalfWeightsCache::holds(const TensorInfo& info)
{
    return info.type != TensorType::f16 && info.shape.size() >= 2;
}

QHash<QString, QString> HalfWeightsCache::sourceStamp(const SafeTensorsFile& source)
{
    // Size and modification time alone let a checkpoint rewritten in place with its time set back pass for the
    // old one. The change time and the inode are the file system's own: no one can set them back, and a file put
    // in the checkpoint's place is another inode. Nothing of ours changes a checkpoint's mode or links, so they
    // hold from one start to the next.
    struct stat status{};
    const QByteArray path = QFile::encodeName(source.path());
    const bool known = ::stat(path.constData(), &status) == 0;
    const auto stamp = [known](auto value) { return known ? QString::number(value) : QStringLiteral("-1"); };
    return {{QLatin1String(halfCacheLayoutKey), QLatin1String(halfCacheLayout)},
            {QLatin1String(halfCacheSourceBytesKey), QString::number(source.size())},
            {QLatin1String(halfCacheSourceModifiedKey), stamp(nanoseconds(status.st_mtim))},
            {QLatin1String(halfCacheSourceChangedKey), stamp(nanoseconds(status.st_ctim))},
            {QLatin1String(halfCacheSourceInodeKey), stamp(quint64(status.st_ino))},
            {QLatin1String(halfCacheSourceHeaderKey), QString::fromLatin1(source.headerDigest())}};
}

bool HalfWeightsCache::matches(const SafeTensorsFile& cache, const SafeTensorsFile& source)
{
    const auto stamp = sourceStamp(source);
    for (auto it = stamp.begin(); it != stamp.end(); ++it) {
        if (cache.metadata().value(it.key()) != it.value())
            return false;
    }
    std::int64_t dataBytes = 0;
    for (const QString& name : halfCacheTensors(source)) {
        if (!cache.contains(name))
            return false;
        const TensorInfo& held = cache.info(name);
        if (held.type != TensorType::f16 || held.shape != source.info(name).shape)
            return false;
        dataBytes += held.end - held.begin;
    }
    // Exactly the held tensors and nothing after them: a cache cut short or padded out was not written by us whole.
    return cache.names().size() == halfCacheTensors(source).size() && cache.size() == cache.dataOffset() + dataBytes;
}

bool HalfWeightsCache::write(SafeTensorsFile& source, const QString& path)
{
    std::vector<SafeTensorsWriter::Entry> entries;
    const QStringList names = halfCacheTensors(source);
    for (const QString& name : names)
        entries.push_back({name, TensorType::f16, source.info(name).shape});
    try {
        SafeTensorsWriter writer(path, entries, sourceStamp(source));
        for (const QString& name : names) {
            source.narrow(name, source.info(name).shape, [&writer](std::int64_t, const Half* values, std::int64_t count) {
                writer.append(reinterpret_cast<const char*>(values), count * std::int64_t(sizeof(Half)));
            });
        }
        writer.commit();
    } catch (const WhisperModelError&) {
        return false;
    }
    return true;
}

std::unique_ptr<SafeTensorsFile> HalfWeightsCache::open(SafeTensorsFile& source)
{
    if (halfCacheTensors(source).isEmpty())
        return nullptr;
    const QString path = pathFor(source.path());
    // A cache that cannot be read, or was made from another checkpoint, is replaced as a whole, in one rename.
    for (bool written = false;; written = true) {
        if (QFileInfo::exists(path)) {
            try {
                auto cache = std::make_unique<SafeTensorsFile>(path);
                if (matches(*cache, source)) {
                    cache->readAhead();
                    return cache;
                }
            } catch (const WhisperModelError&) {
            }
        }
        if (written || !write(source, path))
            return nullptr;
    }
}

}  // namespace vesk
