#include "KeysDesktopTest.h"

#include "ChildCommands.h"
#include "EventLoop.h"
#include "FakeRecorderAccount.h"
#include "config/AppSettings.h"
#include "config/Keychain.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QKeyEvent>

namespace vesk::test {

bool HandledKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease && watched->isWindowType()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && m_counted.contains(key->key()))
            ++m_count;
    }
    return false;
}

bool SignedInDesktopChild::start(const QString& token)
{
    if (!web.start()) {
        answerLine(QStringLiteral("failed the local web service did not start"));
        return false;
    }
    FakeRecorderAccount::serve(web);
    AppSettings::setApiBaseURL(web.baseUrl().toString());
    runTask(Keychain::save(QString::fromLatin1(Keychain::apiTokenService), QString::fromLatin1(Keychain::apiTokenAccount),
                           token));
    return true;
}

std::optional<QByteArray> KeysDesktopTest::startChild(const QString& role, const char* variable, const char* place)
{
    QProcessEnvironment environment = childOnDesktop(role);
    environment.insert(QString::fromLatin1(variable), QString::fromLatin1(place));
    return child.start(QCoreApplication::applicationFilePath(), environment, "ready", keysStartBound + keysStartBound);
}

std::optional<QJsonObject> KeysDesktopTest::state()
{
    const std::optional<QByteArray> line = child.request("state", "state");
    if (!line)
        return std::nullopt;
    return QJsonDocument::fromJson(line->trimmed()).object();
}

void KeysDesktopTest::clickAt(const QString& target)
{
    pointerAt(target, QStringLiteral("click"));
}

void KeysDesktopTest::pointerAt(const QString& target, const QString& button)
{
    const std::optional<QByteArray> where = child.request("where " + target.toUtf8(), "where");
    const QStringList point = where ? QString::fromUtf8(*where).trimmed().split(QLatin1Char(' ')) : QStringList();
    ASSERT_EQ(point.size(), 2) << "no place for " << target.toStdString();
    // xdotool's --sync waits for the pointer to leave where it is, so a move onto the point it already rests on (the
    // same field clicked by the test before) waits until it is killed, and the click after it is never sent.
    const QString at = xdotool({QStringLiteral("getmouselocation")});
    QStringList command;
    if (!at.startsWith(QStringLiteral("x:%1 y:%2 ").arg(point[0], point[1])))
        command = {QStringLiteral("mousemove"), QStringLiteral("--sync"), point[0], point[1]};
    command << button << QStringLiteral("1");
    ASSERT_TRUE(server->runChecked(QStringLiteral("xdotool"), command)) << server->error().toStdString();
}

void KeysDesktopTest::typeText(const QString& text)
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

void KeysDesktopTest::pressKey(const QString& key)
{
    xdotool({QStringLiteral("key"), key});
    if (countedKeys.contains(key))
        ++keysSent;
}

std::optional<QJsonObject> KeysDesktopTest::awaitKeysHandled()
{
    std::optional<QJsonObject> handled;
    const bool all = waitUntil([&] {
        handled = state();
        return handled && handled->value(QStringLiteral("keys")).toInt() >= keysSent;
    }, keysChangeBound);
    if (!all)
        return std::nullopt;
    return handled;
}

}  // namespace vesk::test
