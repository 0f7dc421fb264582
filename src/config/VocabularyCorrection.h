#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace vesk {

// One of the user's vocabulary corrections: the forms the recogniser writes (`variants`) and the form it should
// write (`correct`). Identified by `id`, which is made when the correction is added and never changes.
struct VocabularyCorrection {
    QUuid id;
    QStringList variants;
    QString correct;

    // A new correction with a fresh random identifier.
    static VocabularyCorrection create(QStringList variants, QString correct);

    // {"id": the UUID's 36-character text, "variants": [strings], "correct": string}.
    QJsonObject toJson() const;
    // None when a key is missing, a value has another type or the id is not a 36-character UUID text.
    static std::optional<VocabularyCorrection> fromJson(const QJsonValue& value);

    bool operator==(const VocabularyCorrection&) const = default;
};

// The stored form of the whole list: a JSON array of correction objects, in list order.
QByteArray encodeVocabularyCorrections(const QList<VocabularyCorrection>& corrections);
// None when the data are not a JSON array or any element does not read as a correction: one bad element makes
// the whole list unreadable.
std::optional<QList<VocabularyCorrection>> decodeVocabularyCorrections(const QByteArray& data);

}  // namespace vesk
