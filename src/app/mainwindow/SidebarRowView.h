#pragma once

#include "app/mainwindow/MainWindowRules.h"
#include "app/mainwindow/MainWindowSection.h"

#include <QWidget>

class QLabel;

namespace vesk {

// One sidebar row: the section's symbol and title, a flexible space and its live accessory (a coloured dot or
// a count badge).
class SidebarRowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int dotDiameter = 8;

    explicit SidebarRowView(MainWindowSection section, QWidget* parent = nullptr);

    void setAccessory(const MainWindowRules::SidebarAccessory& accessory);
    const MainWindowRules::SidebarAccessory& accessory() const { return m_accessory; }
    // The badge's text as shown; empty without a badge.
    QString badgeText() const;

private:
    MainWindowRules::SidebarAccessory m_accessory;
    QLabel* m_dot = nullptr;
    QLabel* m_badge = nullptr;
};

}  // namespace vesk
