#include "config/SettingsStore.h"

#include "core/AppIdentity.h"
#include "core/AppPaths.h"

#include <QFileInfo>
#include <QSettings>
#include <cmath>
#include <memory>

namespace vesk::SettingsStore {

namespace {

std::unique_ptr<QSettings> open()
{
    return std::make_unique<QSettings>(filePath(), QSettings::IniFormat);
}

bool isText(const QVariant& value)
{
    return value.typeId() == QMetaType::QString;
}

bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

}  // namespace

QString filePath()
{
    const QString folder = QString::fromLatin1(AppIdentity::dataFolderName);
    return AppPaths::configRoot() + QLatin1Char('/') + folder + QLatin1Char('/') + folder + QStringLiteral(".conf");
}

bool contains(const char* key)
{
    return open()->contains(QLatin1String(key));
}

QVariant value(const char* key)
{
    return open()->value(QLatin1String(key));
}

void setValue(const char* key, const QVariant& value)
{
    AppPaths::ensureFolder(QFileInfo(filePath()).absolutePath());
    auto settings = open();
    settings->setValue(QLatin1String(key), value);
    settings->sync();
}

void remove(const char* key)
{
    auto settings = open();
    settings->remove(QLatin1String(key));
    settings->sync();
}

std::optional<bool> boolValue(const char* key)
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    if (isNumber(stored))
        return stored.toDouble() != 0;
    if (!isText(stored))
        return std::nullopt;
    const QString text = stored.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("yes") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("no") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

bool boolValue(const char* key, bool fallback)
{
    return boolValue(key).value_or(fallback);
}

std::optional<qlonglong> integerValue(const char* key)
{
    const QVariant stored = value(key);
    if (!isText(stored) && !isNumber(stored))
        return std::nullopt;
    bool ok = false;
    const qlonglong number = stored.toString().trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return number;
}

std::optional<double> doubleValue(const char* key)
{
    const QVariant stored = value(key);
    if (!isText(stored) && !isNumber(stored))
        return std::nullopt;
    bool ok = false;
    const double number = stored.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

double positiveDoubleValue(const char* key, double fallback)
{
    const std::optional<double> number = doubleValue(key);
    return number && *number > 0 ? *number : fallback;
}

std::optional<QString> stringValue(const char* key)
{
    const QVariant stored = value(key);
    if (isText(stored) || isNumber(stored) || stored.typeId() == QMetaType::Bool)
        return stored.toString();
    return std::nullopt;
}

std::optional<QStringList> stringListValue(const char* key)
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QStringList)
        return stored.toStringList();
    if (isText(stored))
        return QStringList{stored.toString()};
    if (stored.typeId() == QMetaType::QVariantList) {
        QStringList list;
        for (const QVariant& element : stored.toList()) {
            if (!isText(element))
                return std::nullopt;
            list.append(element.toString());
        }
        return list;
    }
    return std::nullopt;
}

std::optional<QByteArray> dataValue(const char* key)
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QByteArray)
        return stored.toByteArray();
    if (isText(stored))
        return stored.toString().toUtf8();
    return std::nullopt;
}

}  // namespace vesk::SettingsStore
