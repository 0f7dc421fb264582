#include "core/CompactJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <limits>

using namespace vesk;

namespace {

QByteArray documentOf(const QJsonValue& value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

}  // namespace

// Numbers are written as the document writes them: whole ones within 2^53 as integers (dates of whole seconds are
// common), others in their shortest exact form, what JSON cannot hold as null.
TEST(CompactJson, NumbersAreWrittenAsTheDocumentWritesThem)
{
    const double two53 = 9007199254740992.0;
    const double numbers[] = {0.0, -0.0, 1.0, -5.0, 3600.0, 700000000.0, 1e9, 1e15, -31536000.0, two53, -two53,
                              two53 + 2, 1e16, 1e21, 0.5, 0.001, 1e-5, 700000000.25, 700000000.123, -31536000.5,
                              1e300, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (const double number : numbers) {
        SCOPED_TRACE(number);
        QByteArray written;
        CompactJson::appendNumber(written, number);
        EXPECT_EQ(written, documentOf(number));
    }
    for (const std::int64_t number : {std::int64_t(0), std::int64_t(-1), std::int64_t(1) << 53,
                                      std::numeric_limits<std::int64_t>::max()}) {
        QByteArray written;
        CompactJson::appendInteger(written, number);
        EXPECT_EQ(written, documentOf(qint64(number)));
    }
}
