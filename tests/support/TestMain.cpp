#include "ChildRole.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs inside a Qt application on the offscreen platform, so widgets, timers, sockets and
// coroutines all have their event loop. QCoro::waitFor() drives a task to completion from a test body.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const std::optional<int> code = vesk::test::runRequestedChildRole())
        return *code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
