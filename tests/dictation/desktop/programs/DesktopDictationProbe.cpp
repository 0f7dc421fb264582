// The desktop side of dictation, run as its own program so that a test can give it a display, a platform and a
// session type of its own (an X11 clipboard, a Wayland session). Driven over standard input, one command a line:
//   status                 answers "status <json: hotkey, paste (the unavailable sentences), accessibility,
//                          inputMonitoring>"
//   capture                captures the focused field, answers "captured <pid or -1> <1 with a field, else 0>"
//   deliver <pid|-> <hex>  delivers the UTF-8 text (hex) with <pid> (or the captured one) as the start
//                          application and the captured field, answers "delivered <1|0>"
//   warnings               answers "warnings <json array of the warnings logged so far>"
// It prints "ready" once its accessibility connection is up, and ends when its input ends.
#include "dictation/desktop/DesktopDictation.h"
#include "dictation/desktop/DictationHotkeyMonitor.h"
#include "platform/AccessibilityService.h"
#include "platform/DesktopWindows.h"
#include "platform/GlobalKeyMonitor.h"
#include "platform/SoundPlayer.h"
#include "platform/SystemWakeMonitor.h"

#include "LineCommands.h"
#include "LinuxBackends.h"

#include <QApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace vesk;

namespace {

QStringList warningsLogged;
QtMessageHandler defaultHandler = nullptr;

void keepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        warningsLogged.append(message);
    if (defaultHandler)
        defaultHandler(type, context, message);
}

struct Probe {
    DictationSoundCues cues{test::linuxSounds()};
    DesktopDictation desktop{test::linuxAccessibility(), test::linuxWindows(), test::linuxKeys(), cues};
    DictationHotkeyMonitor hotkey{test::linuxKeys(), test::linuxWakeMonitor(), [] {}};
    std::optional<qint64> capturedPid;
    std::shared_ptr<const DictationTarget> target;

    QCoro::Task<> handle(QByteArray line)
    {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) == "status") {
            hotkey.start(DictationHotkey::rightOption);
            QJsonObject status;
            status.insert(QStringLiteral("hotkey"), hotkey.unavailableReason());
            status.insert(QStringLiteral("paste"), desktop.pasteUnavailableReason());
            status.insert(QStringLiteral("accessibility"), co_await desktop.isAccessibilityAllowed());
            status.insert(QStringLiteral("inputMonitoring"), co_await desktop.isInputMonitoringAllowed());
            vesk::test::answer("status " + QJsonDocument(status).toJson(QJsonDocument::Compact));
        } else if (words.value(0) == "capture") {
            capturedPid = co_await desktop.focusedApplicationPID();
            target = co_await desktop.captureFocusedTarget(capturedPid);
            vesk::test::answer("captured " + QByteArray::number(capturedPid.value_or(-1)) + (target ? " 1" : " 0"));
        } else if (words.value(0) == "deliver" && words.size() == 3) {
            const std::optional<qint64> pid = words[1] == "-" ? capturedPid : std::optional(words[1].toLongLong());
            const QString text = QString::fromUtf8(QByteArray::fromHex(words[2]));
            const DictationHostContext context{pid, pid};
            const CancellationToken cancellation;
            const bool delivered = co_await desktop.deliverText(text, context, target, cancellation);
            vesk::test::answer(QByteArrayLiteral("delivered ") + (delivered ? "1" : "0"));
        } else if (words.value(0) == "warnings") {
            vesk::test::answer("warnings " + QJsonDocument(QJsonArray::fromStringList(warningsLogged)).toJson(QJsonDocument::Compact));
        } else {
            vesk::test::answer("unknown " + line);
        }
    }
};

}  // namespace

int main(int argc, char** argv)
{
    defaultHandler = qInstallMessageHandler(keepWarnings);
    QApplication app(argc, argv);
    Probe probe;
    vesk::test::onEachInputLine(app, [&probe](const QByteArray& line) { probe.handle(line); });
    // Connect to the accessibility bus now, so that focus changes from here on are heard. The connection is made
    // within this thread's loop, which runs meanwhile.
    QEventLoop connecting;
    QFutureWatcher<void> connected;
    QObject::connect(&connected, &QFutureWatcher<void>::finished, &connecting, &QEventLoop::quit);
    connected.setFuture(test::linuxAccessibility().run([] {}));
    if (!connected.isFinished())
        connecting.exec();
    vesk::test::answer("ready");
    return app.exec();
}
