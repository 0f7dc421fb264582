#pragma once

#include <QObject>

class QSystemTrayIcon;
class QMenu;

namespace vesk {

// The tray item: shown when the desktop offers a tray. Its menu opens the main window or quits.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    bool isShown() const;

signals:
    void openMainWindowRequested();

private:
    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
};

}  // namespace vesk
