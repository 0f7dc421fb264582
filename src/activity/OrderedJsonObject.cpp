#include "activity/OrderedJsonObject.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vesk {

QByteArray OrderedJsonObject::quoted(const QString& text)
{
    // Qt's own writer escapes the string; the brackets of the one-element array are cut off again.
    const QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

void OrderedJsonObject::add(const char* key, const QString& value)
{
    m_members.append({quoted(QString::fromUtf8(key)), quoted(value)});
}

void OrderedJsonObject::add(const char* key, qint64 value)
{
    m_members.append({quoted(QString::fromUtf8(key)), QByteArray::number(value)});
}

void OrderedJsonObject::addRaw(const char* key, const QByteArray& json)
{
    m_members.append({quoted(QString::fromUtf8(key)), json});
}

void OrderedJsonObject::addOptional(const char* key, const std::optional<QString>& value)
{
    if (value)
        add(key, *value);
}

QByteArray OrderedJsonObject::toJson() const
{
    QByteArray text = "{";
    for (qsizetype i = 0; i < m_members.size(); ++i) {
        if (i > 0)
            text += ',';
        text += m_members[i].first + ':' + m_members[i].second;
    }
    return text + '}';
}

QByteArray OrderedJsonObject::array(const QList<QByteArray>& elements)
{
    QByteArray text = "[";
    for (qsizetype i = 0; i < elements.size(); ++i) {
        if (i > 0)
            text += ',';
        text += elements[i];
    }
    return text + ']';
}

}  // namespace vesk
