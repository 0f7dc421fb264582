// The toast on a real X server under openbox: where the window manager puts the panel, not where Qt thinks it is.
#include "ChildCommands.h"
#include "ChildRole.h"
#include "EventLoop.h"
#include "LineProtocolProcess.h"
#include "LinuxBackends.h"
#include "ManagedDesktopTest.h"
#include "FakeClock.h"
#include "XWindowInfo.h"
#include "XvfbServer.h"
#include "companion/views/ToastNotificationController.h"
#include "companion/views/ToastNotificationView.h"
#include "companion/views/ToastPlacement.h"
#include "core/AppNotificationCenter.h"
#include "widgets/FloatingPanel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

const QString toastRole = QStringLiteral("toast-on-x");

// What a reminder's two toasts say: the one a poll shows, then the one-minute reminder with a body long enough to
// take more lines, so the second card differs in size from the first.
// Each toast is for a meeting of its own, so that an action names the event of the toast it came from.
struct ToastText {
    QString title;
    QString body;
    QString eventKey;
};
const ToastText toastTexts[] = {
    {QStringLiteral("Meeting in 2 min"), QStringLiteral("Budget review \u00B7 No prep yet"),
     QStringLiteral("2026-12-14T10:00:00Z|Budget review")},
    {QStringLiteral("Meeting in 1 min"),
     QStringLiteral("Quarterly budget review with the finance team and the regional leads \u2014 Join Zoom \u00B7 "
                    "Prep in progress"),
     QStringLiteral("2026-12-14T10:30:00Z|Quarterly budget review")},
};

// How long the child lets the events of a show run before it answers: what a reader of the screen sees by then.
constexpr auto settleTime = 500ms;

// The centre of a control of the card, in the panel's coordinates, as "x y".
QString centreInPanel(const QWidget* control, const QWidget* panel)
{
    const QPoint centre = control->mapTo(panel, control->rect().center());
    return QStringLiteral("%1 %2").arg(centre.x()).arg(centre.y());
}

// The child: "show <n>" shows toast n of the table and answers, once the events of the show have run for a while,
// "shown <window> <available x> <y> <width> <height> <card width> <height>". "controls" answers "controls" and the
// centres of Start Recording, the prep button and the close button in the panel's coordinates. "state" answers
// "state <1 when the panel is shown, else 0> <the actions posted so far, as start:<event key> or prep:<event key>,
// separated by commas, or -">.
int runToast()
{
    // The toast's own 12 s never run out while the test clicks, however slow the machine.
    test::FakeClock clock;
    // The panels of the program are marked for every desktop through the desktop's windows; so are these.
    FloatingPanel::setDesktopWindows(&test::linuxWindows());
    ToastNotificationController toast;
    QStringList actions;
    const auto recordAction = [&actions](const char* action) {
        return [&actions, action](const std::optional<QVariantMap>& info) {
            const QString eventKey =
                info ? info->value(QLatin1String(AppNotificationCenter::eventKeyKey)).toString() : QString();
            actions << QLatin1String(action) + QLatin1Char(':') + eventKey;
        };
    };
    QObject::connect(&AppNotificationCenter::shared(), &AppNotificationCenter::veskStartRecordingFromNotification,
                     &toast, recordAction("start"));
    QObject::connect(&AppNotificationCenter::shared(), &AppNotificationCenter::veskOpenMeetingPrep, &toast,
                     recordAction("prep"));
    test::answerLine(QStringLiteral("ready"));
    return test::serveCommands([&toast, &actions](const QString& command) {
        if (command == QLatin1String("state")) {
            test::answerLine(QStringLiteral("state %1 %2")
                                 .arg(toast.isShown() ? 1 : 0)
                                 .arg(actions.isEmpty() ? QStringLiteral("-") : actions.join(QLatin1Char(','))));
            return;
        }
        if (command == QLatin1String("controls")) {
            const ToastNotificationView* view = toast.view();
            if (!view)
                return;
            test::answerLine(QStringLiteral("controls %1 %2 %3")
                                 .arg(centreInPanel(view->primaryButton(), toast.panel()),
                                      centreInPanel(view->secondaryButton(), toast.panel()),
                                      centreInPanel(view->closeButton(), toast.panel())));
            return;
        }
        const int n = command.section(QLatin1Char(' '), 1).toInt();
        if (!command.startsWith(QLatin1String("show ")) || n < 0 || n >= int(std::size(toastTexts)))
            return;
        toast.show(toastTexts[n].title, toastTexts[n].body, toastTexts[n].eventKey.section(QLatin1Char('|'), 1),
                   toastTexts[n].eventKey.section(QLatin1Char('|'), 0, 0), toastTexts[n].eventKey, 0);
        QTimer::singleShot(settleTime, &toast, [&toast] {
            const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
            const QSize card = toast.view()->size();
            test::answerLine(QStringLiteral("shown %1 %2 %3 %4 %5 %6 %7")
                                 .arg(toast.panel()->winId())
                                 .arg(available.x())
                                 .arg(available.y())
                                 .arg(available.width())
                                 .arg(available.height())
                                 .arg(card.width())
                                 .arg(card.height()));
        });
    });
}

[[maybe_unused]] const bool toastRegistered = test::registerChildRole(toastRole, runToast);

class ToastDesktopTest : public test::ManagedDesktopTest {
protected:
    // The window's frame on the screen as the X server has it; empty when it cannot be read.
    static QRect onScreen(const QString& window)
    {
        const std::optional<test::XWindowInfo> info = test::XWindowInfo::read(*server, window);
        return info ? info->area : QRect();
    }

    struct Shown {
        QString window;
        QRect available;
        QSize card;
    };
    // Shows toast n of the table in the child; none, with the failure recorded, when the child does not answer.
    static std::optional<Shown> show(test::LineProtocolProcess& child, int n)
    {
        const std::optional<QByteArray> shown = child.request("show " + QByteArray::number(n), "shown");
        EXPECT_TRUE(shown) << child.error().toStdString();
        const QStringList values = QString::fromUtf8(shown.value_or(QByteArray())).trimmed().split(QLatin1Char(' '));
        EXPECT_EQ(values.size(), 7) << shown.value_or(QByteArray()).toStdString();
        if (values.size() != 7)
            return std::nullopt;
        return Shown{values[0], QRect(values[1].toInt(), values[2].toInt(), values[3].toInt(), values[4].toInt()),
                     QSize(values[5].toInt(), values[6].toInt())};
    }
    // Waits until the window manager has put the panel where the program asked; the panel's place on the screen.
    static QRect placed(const Shown& shown)
    {
        const QRect expected(ToastPlacement::origin(shown.available, shown.card), shown.card);
        QRect seen;
        // The server applies what the program asked for in its own time; a panel placed wrongly stays so.
        const bool there = test::waitUntil([&] {
            seen = onScreen(shown.window);
            return seen == expected;
        }, 15s);
        EXPECT_TRUE(there) << "the panel is at " << seen.x() << "," << seen.y() << " " << seen.width() << "x"
                           << seen.height() << ", not at " << expected.x() << "," << expected.y() << " "
                           << expected.width() << "x" << expected.height() << " in the available area "
                           << shown.available.x() << "," << shown.available.y() << " " << shown.available.width()
                           << "x" << shown.available.height();
        return seen;
    }
};

}  // namespace

// A reminder replaced while the first is on screen: each toast, once its events have run, is its card's full size
// with its top-right corner 14 inside the top right of the available area.
TEST_F(ToastDesktopTest, AToastReplacedWhileShownSitsWhollyInTheTopRightCorner)
{
    test::LineProtocolProcess child;
    ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(), childOnDesktop(toastRole), "ready"))
        << child.error().toStdString();
    QSize previousCard;
    for (int n = 0; n < int(std::size(toastTexts)); ++n) {
        SCOPED_TRACE(toastTexts[n].title.toStdString());
        const std::optional<Shown> shown = show(child, n);
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->card.width(), ToastNotificationView::cardWidth);
        if (n > 0) {
            ASSERT_NE(shown->card, previousCard) << "the two toasts must differ in size to show the replacement's measure";
        }
        previousCard = shown->card;
        const QRect seen = placed(*shown);
        EXPECT_TRUE(shown->available.contains(seen)) << "the toast reaches outside the available area";
    }
}

// A person clicks each of the toast's three controls with the pointer, on the first toast of a program and on one
// that replaced the toast on screen: Start Recording and the prep button post their action for that toast's
// meeting and close the toast; the close button closes it with no action.
TEST_F(ToastDesktopTest, EachControlOfAFirstAndOfAReplacingToastActsOnAClick)
{
    struct Control {
        const char* name;
        int index;  // in the child's "controls" answer
        const char* action;  // the action posted, before the event key; none for the close button
    };
    const Control controls[] = {{"Start Recording", 0, "start"}, {"Add Prep", 1, "prep"}, {"close", 2, nullptr}};
    for (const Control& control : controls) {
        SCOPED_TRACE(control.name);
        // A program of its own for each control, so that its first toast is the program's very first.
        test::LineProtocolProcess child;
        ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(), childOnDesktop(toastRole), "ready"))
            << child.error().toStdString();
        QStringList expectedActions;
        for (const bool replacing : {false, true}) {
            SCOPED_TRACE(replacing ? "a toast replacing the one on screen" : "the program's first toast");
            std::optional<Shown> shown = show(child, 0);
            ASSERT_TRUE(shown);
            const int n = replacing ? 1 : 0;
            if (replacing) {
                placed(*shown);
                shown = show(child, n);
                ASSERT_TRUE(shown);
            }
            const QRect panel = placed(*shown);
            ASSERT_FALSE(panel.isEmpty());
            const QStringList centres = QString::fromUtf8(child.request("controls", "controls").value_or(QByteArray()))
                                            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
            ASSERT_EQ(centres.size(), 6) << child.error().toStdString();
            const QPoint at =
                panel.topLeft() + QPoint(centres[2 * control.index].toInt(), centres[2 * control.index + 1].toInt());
            ASSERT_TRUE(panel.contains(at));
            // A real pointer: moved there, pressed and released through the X server (XTest), as a person does.
            xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                     QStringLiteral("click"), QStringLiteral("1")});
            if (control.action)
                expectedActions << QLatin1String(control.action) + QLatin1Char(':') + toastTexts[n].eventKey;
            const QString expected = QStringLiteral("0 ")
                                     + (expectedActions.isEmpty() ? QStringLiteral("-") : expectedActions.join(QLatin1Char(',')));
            QString state;
            const bool acted = test::waitUntil([&] {
                state = QString::fromUtf8(child.request("state", "state").value_or(QByteArray()));
                return state == expected;
            }, 10s);
            EXPECT_TRUE(acted) << "after a click at " << at.x() << "," << at.y() << " on the panel at " << panel.x()
                               << "," << panel.y() << " the child says \"" << state.toStdString()
                               << "\" (shown, actions), not \"" << expected.toStdString() << "\"";
            // The panel is gone from the screen too, not only hidden in the program's eyes.
            EXPECT_TRUE(test::waitUntil([&] {
                const std::optional<test::XWindowInfo> info = test::XWindowInfo::read(*server, shown->window);
                return info && !info->viewable;
            }, 10s)) << "the toast is still on the screen";
            // Away from the toast, so that the next toast does not appear under the pointer.
            xdotool({QStringLiteral("mousemove"), QStringLiteral("10"), QStringLiteral("10")});
        }
    }
}
