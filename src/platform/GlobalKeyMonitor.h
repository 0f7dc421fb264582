#pragma once

#include <QObject>
#include <QString>

namespace vesk {

// The keys the desktop side tells apart by their physical place on the keyboard, whatever the layout makes of
// them (on layouts with AltGr the right Alt key types a third level, not Alt).
enum class PhysicalKey { other, rightAlt, rightSuper, capsLock, backspace };

// One key going down or up in any application. `text` is what the key types without modifiers (empty for keys
// that type nothing); `commandModifiers` is true while Control, Alt or Super is held.
struct GlobalKeyEvent {
    PhysicalKey key = PhysicalKey::other;
    bool pressed = false;
    bool autoRepeat = false;
    bool commandModifiers = false;
    QString text;
};

// Listens to every key of the desktop without taking any away from the application that has the focus. Events
// arrive on the GUI thread. Starting is cheap and may fail; a monitor that cannot work on this desktop says why
// in one sentence a user can act on.
class GlobalKeyMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;


    // Empty when the monitor can work here; otherwise the reason, shown where the permission state is shown.
    virtual QString unavailableReason() const = 0;
    // (Re)installs the listening; false when that failed (the reason is logged and `isListening` stays false).
    // Several users share the one monitor: starting again re-creates the listening for all of them.
    virtual bool start() = 0;
    virtual void stop() = 0;
    // True while the connection to the desktop is alive and the listening is still in place.
    virtual bool isListening() const = 0;

signals:
    void keyEvent(const vesk::GlobalKeyEvent& event);
};

}  // namespace vesk

Q_DECLARE_METATYPE(vesk::GlobalKeyEvent)
