#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace vesk::test {

// A link planted at a file's place in one of our folders, pointing to a file outside them that holds `outside`.
// The test then checks that the store neither read the outside file nor wrote to it.
class PlantedLink {
public:
    PlantedLink(const QString& place, const QString& target, const QByteArray& outside) : m_target(target), m_outside(outside)
    {
        QFile::remove(place);
        QFile file(target);
        m_planted = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(outside) == outside.size();
        file.close();
        m_planted = m_planted && QFile::link(target, place);
    }

    bool planted() const { return m_planted; }
    // The outside file still holds what it held.
    bool outsideUntouched() const
    {
        QFile file(m_target);
        return file.open(QIODevice::ReadOnly) && file.readAll() == m_outside;
    }

private:
    QString m_target;
    QByteArray m_outside;
    bool m_planted = false;
};

}  // namespace vesk::test
