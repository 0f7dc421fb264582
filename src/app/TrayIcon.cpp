#include "app/TrayIcon.h"

#include "app/AppIcon.h"
#include "core/AppIdentity.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace vesk {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    m_menu = new QMenu();
    m_menu->addAction(tr("Open %1").arg(QLatin1String(AppIdentity::displayName)), this,
                      &TrayIcon::openMainWindowRequested);
    m_menu->addSeparator();
    m_menu->addAction(tr("Quit"), qApp, &QApplication::quit);
    m_icon = new QSystemTrayIcon(appIcon(), this);
    m_icon->setToolTip(QLatin1String(AppIdentity::displayName));
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            emit openMainWindowRequested();
    });
    m_icon->show();
}

TrayIcon::~TrayIcon()
{
    delete m_menu;
}

bool TrayIcon::isShown() const
{
    return m_icon && m_icon->isVisible();
}

}  // namespace vesk
