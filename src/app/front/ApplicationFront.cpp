#include "app/front/ApplicationFront.h"

#include <QGuiApplication>
#include <QWindow>

namespace vesk {

ApplicationFront::ApplicationFront(QObject* parent) : QObject(parent), m_inFront(isInFront())
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &ApplicationFront::update);
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &ApplicationFront::update);
}

bool ApplicationFront::isInFront() const
{
    return isInFront(QGuiApplication::applicationState() == Qt::ApplicationActive, QGuiApplication::focusWindow());
}

bool ApplicationFront::isInFront(bool applicationActive, const QWindow* focusWindow)
{
    return applicationActive && focusWindow && focusWindow->isVisible()
           && !focusWindow->flags().testFlag(Qt::WindowDoesNotAcceptFocus);
}

void ApplicationFront::update()
{
    // The state is read again rather than remembered: hiding a window that held the focus sends no signal.
    const bool inFront = isInFront();
    const bool cameForward = inFront && !m_inFront;
    m_inFront = inFront;
    if (cameForward)
        emit becameFront();
}

}  // namespace vesk
