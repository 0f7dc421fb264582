#include "meeting/base/MeetingID.h"

#include <QRegularExpression>
#include <QUuid>

namespace vesk::MeetingID {

QString create()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool isValid(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(
        "\\A[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\z"));
    return form.match(text).hasMatch();
}

}  // namespace vesk::MeetingID
