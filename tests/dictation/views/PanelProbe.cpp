// A small program the desktop tests run on a real X server, in a process of its own (the test program itself
// runs offscreen). As "holder" it is the application the user types in: a window with a text field. As "panels"
// it shows the dictation panels. Both read one command per line on stdin and answer one line on stdout.
#include "dictation/views/DictationListeningIndicatorController.h"
#include "dictation/views/DictationResultPanelController.h"
#include "widgets/FloatingPanel.h"
#include "platform/linux/X11DesktopWindows.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QTextStream>
#include <QVBoxLayout>
#include <cstdio>
#include <functional>
#include <unistd.h>

namespace {

void answer(const QString& line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

void readCommands(QObject* context, std::function<void(const QStringList&)> handle)
{
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [handle, notifier] {
        char buffer[1024];
        if (!std::fgets(buffer, sizeof buffer, stdin)) {
            notifier->setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        handle(QString::fromUtf8(buffer).trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts));
    });
}

int runHolder()
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Focus holder"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    window.resize(400, 120);
    window.move(100, 100);
    window.show();
    field->setFocus();
    readCommands(&window, [&](const QStringList& command) {
        if (command.value(0) == QLatin1String("state"))
            answer(QStringLiteral("state active=%1 focus=%2 text=%3")
                       .arg(int(window.isActiveWindow()))
                       .arg(int(field->hasFocus()))
                       .arg(field->text()));
    });
    answer(QStringLiteral("ready %1").arg(window.winId()));
    return QApplication::exec();
}

QString placed(const QString& what, vesk::FloatingPanel* panel)
{
    return QStringLiteral("%1 %2").arg(what).arg(panel->winId());
}

// The colours the screen shows at the four corner pixels of `panel` and in the middle of its left edge (the
// panel's own background), as #rrggbb.
QStringList cornerColours(const vesk::FloatingPanel* panel)
{
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QRect frame = panel->frameGeometry();
    QStringList colours;
    for (const QPoint& at : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight(),
                             QPoint(frame.left() + 1, frame.center().y())})
        colours.append(screen.pixelColor(at).name());
    return colours;
}

int runPanels(vesk::DesktopWindows& desktop)
{
    vesk::DictationListeningIndicatorController indicator;
    vesk::DictationResultPanelController result;
    int finished = 0;
    indicator.setHotkeyName(QStringLiteral("Right Alt"));
    indicator.setOnFinishListening([&] { ++finished; });
    QObject context;
    readCommands(&context, [&](const QStringList& command) {
        const QString verb = command.value(0);
        if (verb == QLatin1String("listening")) {
            indicator.show(vesk::ListeningIndicatorMode::listening);
            answer(placed(verb, indicator.panel()));
        } else if (verb == QLatin1String("transcribing")) {
            indicator.show(vesk::ListeningIndicatorMode::transcribing);
            answer(placed(verb, indicator.panel()));
        } else if (verb == QLatin1String("hide")) {
            indicator.hide();
            answer(verb);
        } else if (verb == QLatin1String("result")) {
            result.show(command.mid(1).join(QLatin1Char(' ')), {}, vesk::ResultPanelStyle::transcript);
            answer(placed(verb, result.panel()));
        } else if (verb == QLatin1String("corners")) {
            // Whether a compositor runs, then the corners of the pill and of the card.
            answer(QStringLiteral("corners composited=%1 %2 %3")
                       .arg(int(desktop.isCompositing()))
                       .arg(cornerColours(indicator.panel()).join(QLatin1Char(' ')),
                            cornerColours(result.panel()).join(QLatin1Char(' '))));
        } else if (verb == QLatin1String("finished")) {
            answer(QStringLiteral("finished %1").arg(finished));
        }
    });
    answer(QStringLiteral("ready"));
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The panels go on every desktop and take their shape through the desktop's windows, as in the program.
    vesk::X11DesktopWindows desktopWindows;
    vesk::FloatingPanel::setDesktopWindows(&desktopWindows);
    const QString role = app.arguments().value(1);
    if (role == QLatin1String("holder"))
        return runHolder();
    if (role == QLatin1String("panels"))
        return runPanels(desktopWindows);
    std::fputs("usage: dictationviews_probe holder|panels\n", stderr);
    return 2;
}
