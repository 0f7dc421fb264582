#include "platform/linux/XInputKeyMonitor.h"

#include "platform/linux/X11Connection.h"

#include <QLoggingCategory>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

namespace vesk {

Q_LOGGING_CATEGORY(lcKeys, "GlobalKeyMonitor", QtInfoMsg)

namespace {

// evdev keycodes, for a server that names no keys.
constexpr int kEvdevRightAlt = 108;
constexpr int kEvdevRightSuper = 134;
constexpr int kEvdevCapsLock = 66;
constexpr int kEvdevBackspace = 22;
constexpr int kMaxKeycode = 256;

// Latin-1 keysyms equal their code point; Unicode keysyms carry it below this flag.
constexpr unsigned long kUnicodeKeysymFlag = 0x01000000;

QString textOfKeysym(KeySym sym)
{
    if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff))
        return QString(QChar(char16_t(sym)));
    if ((sym & 0xff000000) == kUnicodeKeysymFlag)
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(&sym), 1);
    switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
        return QStringLiteral("\n");
    case XK_Tab:
        return QStringLiteral("\t");
    default:
        return {};
    }
}

}  // namespace

struct XInputKeyMonitor::KeyTable {
    std::array<PhysicalKey, kMaxKeycode> keys{};
    std::array<bool, kMaxKeycode> commandModifier{};
    std::array<QString, kMaxKeycode> text;
};

XInputKeyMonitor::XInputKeyMonitor(QObject* parent) : GlobalKeyMonitor(parent)
{
    qRegisterMetaType<GlobalKeyEvent>();
}

XInputKeyMonitor::~XInputKeyMonitor()
{
    stop();
}

QString XInputKeyMonitor::unavailableReason() const
{
    if (X11Connection::isWaylandSession())
        return QStringLiteral("The dictation hotkey needs an X11 session: on Wayland this desktop does not let "
                              "applications listen to keys pressed in other windows.");
    if (!X11Connection::shared().display())
        return QStringLiteral("The dictation hotkey needs an X11 display, and none is reachable.");
    if (const QString missing = X11Connection::shared().xinput2Missing(); !missing.isEmpty())
        return missing;
    return m_reason;
}

bool XInputKeyMonitor::loadKeyTable()
{
    Display* display = X11Connection::shared().display();
    auto table = std::make_shared<KeyTable>();
    table->keys.fill(PhysicalKey::other);
    table->keys[kEvdevRightAlt] = PhysicalKey::rightAlt;
    table->keys[kEvdevRightSuper] = PhysicalKey::rightSuper;
    table->keys[kEvdevCapsLock] = PhysicalKey::capsLock;
    table->keys[kEvdevBackspace] = PhysicalKey::backspace;
    if (XkbDescPtr xkb = XkbGetKeyboard(display, XkbNamesMask, XkbUseCoreKbd)) {
        if (xkb->names && xkb->names->keys) {
            const QHash<QByteArray, PhysicalKey> named{{"RALT", PhysicalKey::rightAlt},
                                                       {"RWIN", PhysicalKey::rightSuper},
                                                       {"CAPS", PhysicalKey::capsLock},
                                                       {"BKSP", PhysicalKey::backspace}};
            table->keys.fill(PhysicalKey::other);
            for (int code = xkb->min_key_code; code <= xkb->max_key_code && code < kMaxKeycode; ++code) {
                const QByteArray name(xkb->names->keys[code].name, strnlen(xkb->names->keys[code].name, XkbKeyNameLength));
                table->keys[code] = named.value(name, PhysicalKey::other);
            }
        }
        XkbFreeKeyboard(xkb, 0, True);
    }
    for (int code = 8; code < kMaxKeycode; ++code) {
        const KeySym sym = XkbKeycodeToKeysym(display, KeyCode(code), 0, 0);
        table->text[code] = textOfKeysym(sym);
        switch (sym) {
        case XK_Control_L: case XK_Control_R: case XK_Alt_L: case XK_Alt_R: case XK_Meta_L: case XK_Meta_R:
        case XK_Super_L: case XK_Super_R: case XK_ISO_Level3_Shift:
            table->commandModifier[code] = true;
            break;
        default:
            break;
        }
    }
    std::lock_guard lock(m_tableMutex);
    m_table = std::move(table);
    m_heldModifiers.clear();
    return true;
}

bool XInputKeyMonitor::start()
{
    stop();
    X11Connection& connection = X11Connection::shared();
    if (!connection.display()) {
        m_reason = connection.error();
        qCWarning(lcKeys) << "Key monitor unavailable:" << m_reason;
        return false;
    }
    if (const QString missing = connection.xinput2Missing(); !missing.isEmpty()) {
        m_reason = missing;
        qCWarning(lcKeys) << m_reason;
        return false;
    }
    loadKeyTable();
    m_registered = connection.addRootInputListener(*this, {XI_RawKeyPress, XI_RawKeyRelease});
    if (!m_registered) {
        m_reason = connection.xinput2Missing();
        return false;
    }
    m_reason.clear();
    m_listening = true;
    return true;
}

void XInputKeyMonitor::stop()
{
    if (m_registered) {
        X11Connection::shared().removeRootInputListener(*this);
        m_registered = false;
    }
    m_listening = false;
}

void XInputKeyMonitor::handleInputEvent(XEvent& event)
{
    const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
    handleRawEvent(raw->detail, event.xcookie.evtype == XI_RawKeyPress, (raw->flags & XIKeyRepeat) != 0);
}

bool XInputKeyMonitor::isListening() const
{
    return m_listening && X11Connection::shared().isAlive();
}

void XInputKeyMonitor::handleRawEvent(int keycode, bool pressed, bool autoRepeat)
{
    std::lock_guard lock(m_tableMutex);
    const std::shared_ptr<const KeyTable> table = m_table;
    if (!table || keycode < 0 || keycode >= kMaxKeycode)
        return;
    if (table->commandModifier[keycode]) {
        if (pressed)
            m_heldModifiers.insert(keycode, true);
        else
            m_heldModifiers.remove(keycode);
    }
    GlobalKeyEvent event;
    event.key = table->keys[keycode];
    event.pressed = pressed;
    event.autoRepeat = autoRepeat;
    event.commandModifiers = !m_heldModifiers.isEmpty();
    event.text = table->text[keycode];
    QMetaObject::invokeMethod(this, [this, event] { emit keyEvent(event); }, Qt::QueuedConnection);
}

}  // namespace vesk
