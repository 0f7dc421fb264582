#include "app/front/WindowOpener.h"

#include <QApplication>

namespace vesk {

namespace {

// How surely a window is the main window: 3 its identifier is "main", 2 its identifier contains "main-", 1 its
// title is the main window's; 0 not at all. Qt keeps no ordered list of top-level widgets, so the surest match
// wins rather than the first one found.
int mainWindowMatch(const QWidget* window)
{
    const QString identifier = window->objectName();
    if (identifier == QLatin1String(WindowOpener::mainIdentifier))
        return 3;
    if (identifier.contains(QStringLiteral("main-")))
        return 2;
    return window->windowTitle() == QLatin1String(WindowOpener::mainTitle) ? 1 : 0;
}

// Application windows the user works in; menus, tool tips and floating panels do not count.
bool isAppWindow(const QWidget* widget)
{
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && (type == Qt::Window || type == Qt::Dialog);
}

}  // namespace

WindowOpener::~WindowOpener()
{
    for (Scene& scene : m_scenes)
        delete scene.window.data();
}

void WindowOpener::registerScene(const QString& identifier, Factory create, Placement placement)
{
    Scene& scene = m_scenes[identifier];
    scene.create = std::move(create);
    scene.placement = placement;
}

QWidget* WindowOpener::window(const QString& identifier) const
{
    const auto found = m_scenes.constFind(identifier);
    return found == m_scenes.constEnd() ? nullptr : found->window.data();
}

QWidget* WindowOpener::open(const QString& identifier)
{
    const auto found = m_scenes.find(identifier);
    if (found == m_scenes.end())
        return nullptr;
    Scene& scene = *found;
    if (!scene.window) {
        QWidget* created = scene.create();
        if (!created)
            return nullptr;
        created->setObjectName(identifier);
        if (scene.placement == Placement::floating)
            created->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        scene.window = created;
    }
    bringForward(scene.window);
    return scene.window;
}

void WindowOpener::showMainWindow()
{
    if (hasScene(QString::fromLatin1(mainIdentifier))) {
        open(QString::fromLatin1(mainIdentifier));
        return;
    }
    QWidget* best = nullptr;
    int bestMatch = 0;
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        const int match = isAppWindow(candidate) ? mainWindowMatch(candidate) : 0;
        if (match > bestMatch) {
            best = candidate;
            bestMatch = match;
        }
    }
    if (best)
        bringForward(best);
}

void WindowOpener::bringForward(QWidget* window)
{
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

bool WindowOpener::hasVisibleWindows()
{
    for (const QWidget* candidate : QApplication::topLevelWidgets()) {
        if (isAppWindow(candidate) && candidate->isVisible())
            return true;
    }
    return false;
}

void WindowOpener::activateApplication()
{
    QWidget* target = QApplication::activeWindow();
    if (!target) {
        for (QWidget* candidate : QApplication::topLevelWidgets()) {
            if (isAppWindow(candidate) && candidate->isVisible()) {
                target = candidate;
                break;
            }
        }
    }
    if (target)
        bringForward(target);
}

}  // namespace vesk
