// The toast on a real X server under openbox: where the window manager puts the panel, not where Qt thinks it is.
#include "ChildCommands.h"
#include "ChildRole.h"
#include "EventLoop.h"
#include "LineProtocolProcess.h"
#include "ManagedDesktopTest.h"
#include "XvfbServer.h"
#include "companion/views/ToastNotificationController.h"
#include "companion/views/ToastNotificationView.h"
#include "companion/views/ToastPlacement.h"
#include "widgets/FloatingPanel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

const QString toastRole = QStringLiteral("toast-on-x");

// What a reminder's two toasts say: the one a poll shows, then the one-minute reminder with a body long enough to
// take more lines, so the second card differs in size from the first.
struct ToastText {
    QString title;
    QString body;
};
const ToastText toastTexts[] = {
    {QStringLiteral("Meeting in 2 min"), QStringLiteral("Budget review \u00B7 No prep yet")},
    {QStringLiteral("Meeting in 1 min"),
     QStringLiteral("Quarterly budget review with the finance team and the regional leads \u2014 Join Zoom \u00B7 "
                    "Prep in progress")},
};

// How long the child lets the events of a show run before it answers: what a reader of the screen sees by then.
constexpr auto settleTime = 500ms;

// The child: "show <n>" shows toast n of the table and answers, once the events of the show have run for a while,
// "shown <window> <available x> <y> <width> <height> <card width> <height>".
int runToast()
{
    ToastNotificationController toast;
    test::answerLine(QStringLiteral("ready"));
    return test::serveCommands([&toast](const QString& command) {
        const int n = command.section(QLatin1Char(' '), 1).toInt();
        if (!command.startsWith(QLatin1String("show ")) || n < 0 || n >= int(std::size(toastTexts)))
            return;
        toast.show(toastTexts[n].title, toastTexts[n].body, QStringLiteral("Budget review"),
                   QStringLiteral("2026-12-14T10:00:00Z"), QStringLiteral("2026-12-14T10:00:00Z|Budget review"), 1);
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
        const QString info =
            QString::fromUtf8(server->run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}));
        const auto field = [&info](const char* name) {
            const auto match = QRegularExpression(QLatin1String(name) + QStringLiteral(":\\s+(-?\\d+)")).match(info);
            return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
        };
        const auto x = field("Absolute upper-left X");
        const auto y = field("Absolute upper-left Y");
        const auto width = field("Width");
        const auto height = field("Height");
        if (!x || !y || !width || !height)
            return {};
        return {*x, *y, *width, *height};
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
        const std::optional<QByteArray> shown = child.request("show " + QByteArray::number(n), "shown");
        ASSERT_TRUE(shown) << child.error().toStdString();
        const QStringList values = QString::fromUtf8(*shown).trimmed().split(QLatin1Char(' '));
        ASSERT_EQ(values.size(), 7) << shown->toStdString();
        const QString window = values[0];
        const QRect available(values[1].toInt(), values[2].toInt(), values[3].toInt(), values[4].toInt());
        const QSize card(values[5].toInt(), values[6].toInt());
        ASSERT_EQ(card.width(), ToastNotificationView::cardWidth);
        if (n > 0) {
            ASSERT_NE(card, previousCard) << "the two toasts must differ in size to show the replacement's measure";
        }
        previousCard = card;

        const QRect expected(ToastPlacement::origin(available, card), card);
        QRect seen;
        // The server applies what the program asked for in its own time; a panel placed wrongly stays so.
        const bool placed = test::waitUntil([&] {
            seen = onScreen(window);
            return seen == expected;
        }, 15s);
        EXPECT_TRUE(placed) << "the panel is at " << seen.x() << "," << seen.y() << " " << seen.width() << "x"
                            << seen.height() << ", not at " << expected.x() << "," << expected.y() << " "
                            << expected.width() << "x" << expected.height() << " in the available area "
                            << available.x() << "," << available.y() << " " << available.width() << "x"
                            << available.height();
        EXPECT_TRUE(available.contains(seen)) << "the toast reaches outside the available area";
    }
}
