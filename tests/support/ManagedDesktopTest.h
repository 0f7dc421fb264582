#pragma once

#include "OpenboxWindowManager.h"
#include "XvfbServer.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace vesk::test {

// A test suite on its own X server with a window manager (focus, the active window, sticky and desktop states),
// started once for the suite. A server or window manager that cannot start fails every test of the suite with
// what went wrong.
class ManagedDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static QString xdotool(const QStringList& arguments);
    // The environment in which this test program, started again, plays the child `role` (see ChildRole.h) as an
    // application of this suite's X server.
    static QProcessEnvironment childOnDesktop(const QString& role);

    static inline XvfbServer* server = nullptr;
    static inline OpenboxWindowManager* windowManager = nullptr;
    static inline QString setupError;
};

}  // namespace vesk::test
