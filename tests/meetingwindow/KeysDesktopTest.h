#pragma once

#include "FakeWebService.h"
#include "LineProtocolProcess.h"
#include "ManagedDesktopTest.h"
#include "TestHome.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

namespace vesk::test {

// Generous: a shared machine, and the sanitizer build several times slower.
inline constexpr std::chrono::seconds keysStartBound{120};
inline constexpr std::chrono::seconds keysChangeBound{60};

// In the child: counts the keys of `counted` its windows have been handed (once each, at their release), so that
// the test knows a key it sent has been handled before it reads what the key did.
class HandledKeys : public QObject {
public:
    explicit HandledKeys(QList<int> counted) : m_counted(std::move(counted)) {}
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<int> m_counted;
    int m_count = 0;
};

// What a child of these tests starts with: a home of its own, the local fake web service answering as the
// recorder's service with its address in the settings, and an API token in the keychain, so that a session signs
// in.
class SignedInDesktopChild {
public:
    // False, having answered "failed …", when the web service did not start.
    bool start(const QString& token);

    TestHome home;
    FakeWebService web;
};

// A child program on this suite's desktop, driven as a user drives it: clicks on the points it names for a target
// ("where <target>" → "where <x> <y>"), text typed and keys pressed with xdotool; its state read as JSON ("state"
// → "state {…}"), with the count of handled keys under "keys".
class KeysDesktopTest : public ManagedDesktopTest {
protected:
    // Starts this program again as the child `role`, with `variable` set to `place`; its "ready" line's rest.
    std::optional<QByteArray> startChild(const QString& role, const char* variable, const char* place);
    std::optional<QJsonObject> state();
    void clickAt(const QString& target);
    // Moves the pointer onto `target` and there does `button` with the first button: "click", "mousedown" or
    // "mouseup" (xdotool's commands).
    void pointerAt(const QString& target, const QString& button);
    void typeText(const QString& text);
    // Presses `key` (an xdotool key name); one of the keys the child counts is counted here too.
    void pressKey(const QString& key);
    // Waits until the child has handled every counted key sent; its state then.
    std::optional<QJsonObject> awaitKeysHandled();

    LineProtocolProcess child;
    QStringList countedKeys;
    int keysSent = 0;
};

}  // namespace vesk::test
