#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <limits>

namespace vesk::test::ExtremeValues {

// What a field of a store file can be given, at the edges: each store's round-trip table runs through these.

// The first and the last moment a file of ours can hold, the reference date itself and an ordinary one with
// milliseconds.
inline QList<QDateTime> dates()
{
    return {QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC), QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
            QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC), QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 1), Qt::UTC),
            QDateTime(QDate(2026, 12, 14), QTime(5, 6, 7, 89), Qt::UTC)};
}

// The same at whole seconds, for the forms that keep no milliseconds.
inline QList<QDateTime> wholeSecondDates()
{
    QList<QDateTime> whole;
    for (const QDateTime& date : dates())
        whole.append(date.addMSecs(-date.time().msec()));
    return whole;
}

inline QList<QString> texts()
{
    return {QString(),
            QStringLiteral(" "),
            QString(QChar(0)) + QStringLiteral("after a NUL"),
            QStringLiteral("\t\n\r\x01\x1f quote \" backslash \\ slash /"),
            QString::fromUtf8("😀👩‍👩‍👧 e\u0301 مرحبا עברית \u200f\ufeff"),
            QString(200000, QChar(u'x'))};
}

inline QList<double> numbers()
{
    return {0.0, -0.0, 1e-300, -1e-300, 9007199254740993.0, std::numeric_limits<double>::max(),
            std::numeric_limits<double>::lowest(), 0.1};
}

}  // namespace vesk::test::ExtremeValues
