#pragma once

#include "app/mainwindow/MainWindowSection.h"

#include <QObject>
#include <optional>

namespace vesk {

// A request, from anywhere in the program, that the main window show a section. It waits here until a shown
// main window takes it (and clears it), so a request made while no main window exists is applied when one
// opens. GUI thread only.
class MainWindowNavigation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<MainWindowSection>& pendingMainWindowSection() const { return m_pending; }
    void setPendingMainWindowSection(const std::optional<MainWindowSection>& section);

signals:
    void pendingMainWindowSectionChanged();

private:
    std::optional<MainWindowSection> m_pending;
};

}  // namespace vesk
