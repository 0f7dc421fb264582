#include "config/VocabularyCorrection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace vesk {

namespace {

const QString kIdKey = QStringLiteral("id");
const QString kVariantsKey = QStringLiteral("variants");
const QString kCorrectKey = QStringLiteral("correct");

// The standard textual form only: 8-4-4-4-12 hexadecimal digits, no braces. Either letter case reads.
std::optional<QUuid> parseUuidText(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return QUuid::fromString(text);
}

}  // namespace

VocabularyCorrection VocabularyCorrection::create(QStringList variants, QString correct)
{
    return VocabularyCorrection{QUuid::createUuid(), std::move(variants), std::move(correct)};
}

QJsonObject VocabularyCorrection::toJson() const
{
    // Upper case, as identifiers are written everywhere else in the program's files.
    return QJsonObject{
        {kIdKey, id.toString(QUuid::WithoutBraces).toUpper()},
        {kVariantsKey, QJsonArray::fromStringList(variants)},
        {kCorrectKey, correct},
    };
}

std::optional<VocabularyCorrection> VocabularyCorrection::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue idValue = object.value(kIdKey);
    const QJsonValue variantsValue = object.value(kVariantsKey);
    const QJsonValue correctValue = object.value(kCorrectKey);
    if (!idValue.isString() || !variantsValue.isArray() || !correctValue.isString())
        return std::nullopt;
    const std::optional<QUuid> id = parseUuidText(idValue.toString());
    if (!id)
        return std::nullopt;
    QStringList variants;
    for (const QJsonValue& variant : variantsValue.toArray()) {
        if (!variant.isString())
            return std::nullopt;
        variants.append(variant.toString());
    }
    return VocabularyCorrection{*id, variants, correctValue.toString()};
}

QByteArray encodeVocabularyCorrections(const QList<VocabularyCorrection>& corrections)
{
    QJsonArray array;
    for (const VocabularyCorrection& correction : corrections)
        array.append(correction.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<VocabularyCorrection>> decodeVocabularyCorrections(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    QList<VocabularyCorrection> corrections;
    for (const QJsonValue& element : document.array()) {
        std::optional<VocabularyCorrection> correction = VocabularyCorrection::fromJson(element);
        if (!correction)
            return std::nullopt;
        corrections.append(std::move(*correction));
    }
    return corrections;
}

}  // namespace vesk
