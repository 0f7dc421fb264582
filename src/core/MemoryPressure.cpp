#include "core/MemoryPressure.h"

#include <QFile>

namespace vesk::MemoryPressure {

namespace {

// "some avg10=1.23 avg60=… total=…": the avg10 of the line starting with `kind`.
std::optional<double> stallAverage(const QByteArray& pressureFile, const QByteArray& kind)
{
    for (const QByteArray& line : pressureFile.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.isEmpty() || fields.first() != kind)
            continue;
        for (const QByteArray& field : fields) {
            if (!field.startsWith("avg10="))
                continue;
            bool ok = false;
            const double value = field.mid(6).toDouble(&ok);
            if (ok)
                return value;
        }
    }
    return std::nullopt;
}

// "MemAvailable:   123456 kB"
std::optional<qint64> meminfoValue(const QByteArray& meminfo, const QByteArray& key)
{
    for (const QByteArray& line : meminfo.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || fields.first() != key + ':')
            continue;
        bool ok = false;
        const qint64 value = fields[1].toLongLong(&ok);
        if (ok)
            return value;
    }
    return std::nullopt;
}

QByteArray readFile(const char* path)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

QString levelName(Level level)
{
    switch (level) {
    case Level::critical:
        return QStringLiteral("critical");
    case Level::warning:
        return QStringLiteral("warning");
    case Level::normal:
        break;
    }
    return QStringLiteral("normal");
}

Level levelFor(const Reading& reading)
{
    if (reading.someAvg10 || reading.fullAvg10) {
        if (reading.fullAvg10.value_or(0) >= criticalFullAvg10)
            return Level::critical;
        if (reading.someAvg10.value_or(0) >= warningSomeAvg10)
            return Level::warning;
        return Level::normal;
    }
    if (reading.availableKB && reading.totalKB && *reading.totalKB > 0) {
        const double percent = 100.0 * static_cast<double>(*reading.availableKB) / static_cast<double>(*reading.totalKB);
        if (percent <= criticalAvailablePercent)
            return Level::critical;
        if (percent <= warningAvailablePercent)
            return Level::warning;
    }
    return Level::normal;
}

Reading parse(const QByteArray& pressureFile, const QByteArray& meminfo)
{
    return {stallAverage(pressureFile, "some"), stallAverage(pressureFile, "full"),
            meminfoValue(meminfo, "MemAvailable"), meminfoValue(meminfo, "MemTotal")};
}

Reading readSystem()
{
    return parse(readFile("/proc/pressure/memory"), readFile("/proc/meminfo"));
}

}  // namespace vesk::MemoryPressure
