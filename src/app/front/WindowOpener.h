#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

namespace vesk {

// Opens the application's windows by identifier and brings them forward. Raising and activating happen only on
// an explicit request (a menu command, a tap on the recording indicator, a second launch); nothing here runs when
// a window's content updates, so a window never takes the keyboard from the application the user is typing in.
//
// A window is registered as a scene: an identifier and a factory. `open` creates the window the first time (and
// again after it was deleted), shows it, raises and activates it. A floating scene's window stays above ordinary
// windows; it is raised once when opened, not on every update.
class WindowOpener : public QObject {
    Q_OBJECT
public:
    static constexpr auto mainIdentifier = "main";
    static constexpr auto transcriptIdentifier = "transcript";
    static constexpr auto mainTitle = "Vesk Assistant";
    static constexpr auto transcriptTitle = "Transcript";

    using Factory = std::function<QWidget*()>;
    enum class Placement { ordinary, floating };

    using QObject::QObject;
    ~WindowOpener() override;

    // Registers (or replaces) the scene `identifier`. The window the factory makes belongs to the opener.
    void registerScene(const QString& identifier, Factory create, Placement placement = Placement::ordinary);
    bool hasScene(const QString& identifier) const { return m_scenes.contains(identifier); }

    // Opens the scene's window (creating it when needed) and brings it forward. Returns the window, or null when
    // no such scene is registered.
    QWidget* open(const QString& identifier);
    // The window of the scene when it exists (open or closed), else null.
    QWidget* window(const QString& identifier) const;

    // Brings the main window forward from anywhere: through its scene once registered; before that, the existing
    // top-level window whose identifier is "main", else one whose identifier contains "main-", else one titled
    // "Vesk Assistant". Never creates a window without a scene.
    void showMainWindow();
    // For the floating recording indicator.
    void openTranscript() { open(QString::fromLatin1(transcriptIdentifier)); }

    // Brings the application forward without opening anything: the active window, else the first visible one.
    static void activateApplication();
    static bool hasVisibleWindows();
    // Shows, raises and activates one window.
    static void bringForward(QWidget* window);

private:
    struct Scene {
        Factory create;
        Placement placement = Placement::ordinary;
        QPointer<QWidget> window;
    };

    QHash<QString, Scene> m_scenes;
};

}  // namespace vesk
