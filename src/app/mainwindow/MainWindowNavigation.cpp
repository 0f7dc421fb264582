#include "app/mainwindow/MainWindowNavigation.h"

namespace vesk {

void MainWindowNavigation::setPendingMainWindowSection(const std::optional<MainWindowSection>& section)
{
    if (m_pending == section)
        return;
    m_pending = section;
    emit pendingMainWindowSectionChanged();
}

}  // namespace vesk
