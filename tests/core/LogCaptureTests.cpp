// The log tests of every subsystem read their lines through LogCapture, some with two captures at once: a capture
// that misses its lines would let a leak through unseen.
#include "LogCapture.h"

#include <QLoggingCategory>
#include <gtest/gtest.h>

using namespace vesk::test;

namespace {

Q_LOGGING_CATEGORY(lcOuter, "LogCaptureOuter", QtInfoMsg)
Q_LOGGING_CATEGORY(lcInner, "LogCaptureInner", QtInfoMsg)
Q_LOGGING_CATEGORY(lcOther, "LogCaptureOther", QtInfoMsg)

QStringList g_passedOn;

void recordPassedOn(QtMsgType, const QMessageLogContext&, const QString& message)
{
    g_passedOn.append(message);
}

}  // namespace

TEST(LogCapture, NestedCapturesEachRecordTheirCategoryAndPassTheRestOn)
{
    g_passedOn.clear();
    const QtMessageHandler original = qInstallMessageHandler(&recordPassedOn);
    {
        LogCapture outer(QStringLiteral("LogCaptureOuter"));
        qCInfo(lcOuter) << "before the inner one";
        {
            LogCapture inner(QStringLiteral("LogCaptureInner"));
            qCInfo(lcOuter) << "outer while nested";
            qCInfo(lcInner) << "inner while nested";
            qCInfo(lcOther) << "neither while nested";
            EXPECT_EQ(inner.texts(), QStringList{QStringLiteral("inner while nested")});
        }
        qCInfo(lcOuter) << "after the inner one";
        qCInfo(lcInner) << "inner after its capture";
        EXPECT_EQ(outer.texts(), (QStringList{QStringLiteral("before the inner one"), QStringLiteral("outer while nested"),
                                              QStringLiteral("after the inner one")}));
    }
    qCInfo(lcOuter) << "after both";
    qInstallMessageHandler(original);
    EXPECT_EQ(g_passedOn, (QStringList{QStringLiteral("neither while nested"), QStringLiteral("inner after its capture"),
                                       QStringLiteral("after both")}));
}
