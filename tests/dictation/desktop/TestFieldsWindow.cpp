#include "TestFieldsWindow.h"

#include "AccessibleDesktopSession.h"
#include "EventLoop.h"
#include "platform/AccessibilityService.h"
#include "LinuxBackends.h"

namespace vesk::test::TestFieldsWindow {

QString start(LineProtocolProcess& fields)
{
    if (!AccessibleDesktopSession::instance())
        return QStringLiteral("the accessible desktop was not installed");
    QProcessEnvironment env = AccessibleDesktopSession::instance()->environment();
    // A window on the X display: the offscreen platform exposes no accessibility tree.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!fields.start(QStringLiteral(VESK_TEST_FIELDS_APP), env, "ready"))
        return fields.error();
    // The application registers on the accessibility bus shortly after it shows its window.
    const qint64 pid = fields.processId();
    if (!waitUntil([pid] { return focusedFieldName(pid) == QStringLiteral("plain"); }, std::chrono::seconds(30)))
        return QStringLiteral("the test window never appeared on the accessibility bus");
    return {};
}

QString focusedElementText(qint64 pid, std::optional<QString> (AccessibleElement::*property)())
{
    QString text;
    test::linuxAccessibility().run([&text, pid, property] {
        if (const auto element = test::linuxAccessibility().focusedElement(pid))
            text = ((*element).*property)().value_or(QString());
    }).waitForFinished();
    return text;
}

}  // namespace vesk::test::TestFieldsWindow

namespace vesk::test {

void TestFieldsSuite::SetUpTestSuite()
{
    fields = new LineProtocolProcess;
    const QString failure = TestFieldsWindow::start(*fields);
    ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
}

void TestFieldsSuite::TearDownTestSuite()
{
    delete fields;
    fields = nullptr;
}

}  // namespace vesk::test
