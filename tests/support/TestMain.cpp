#include "ChildRole.h"
#include "TestRunFolder.h"
#include "core/MediaBackend.h"

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

// Every test program runs inside a Qt application on the offscreen platform, so widgets, timers, sockets and
// coroutines all have their event loop, and inside a temporary folder of its own that is gone after the run (or,
// when the run dies, after the next one). QCoro::waitFor() drives a task to completion from a test body.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Media objects in tests play through the same backend as in the program.
    vesk::chooseMediaBackend();
    QApplication app(argc, argv);
    vesk::test::TestRunFolder::enter(QDir::tempPath());
    int code = 0;
    if (const std::optional<int> roleCode = vesk::test::runRequestedChildRole()) {
        code = *roleCode;
    } else {
        ::testing::InitGoogleTest(&argc, argv);
        code = RUN_ALL_TESTS();
    }
    vesk::test::TestRunFolder::leave();
    return code;
}
