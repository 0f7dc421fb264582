#pragma once

#include "LineProtocolProcess.h"
#include "platform/AccessibleElement.h"

#include <QString>
#include <gtest/gtest.h>
#include <optional>

namespace vesk::test {

// The window of text fields (programs/TestFieldsApp.cpp) on the accessible test desktop, and what its focused
// element says over the accessibility bus.
namespace TestFieldsWindow {

// Starts the window and waits until its plain field shows as focused on the accessibility bus; an empty text
// on success, else why not.
QString start(LineProtocolProcess& fields);

// A text property of the focused element of the process, read through the accessibility service; empty when
// nothing is focused.
QString focusedElementText(qint64 pid, std::optional<QString> (AccessibleElement::*property)());
inline QString focusedFieldName(qint64 pid)
{
    return focusedElementText(pid, &AccessibleElement::title);
}

}  // namespace TestFieldsWindow

// A test suite whose tests share one window of text fields, started before the first and ended after the last.
class TestFieldsSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static inline LineProtocolProcess* fields = nullptr;
};

}  // namespace vesk::test
