#include "meeting/session/WindowRequests.h"

#include "meeting/base/PublishedValue.h"
#include "meeting/account/SessionCompanions.h"

namespace vesk {

WindowRequests::WindowRequests(QObject* parent) : QObject(parent) {}

void WindowRequests::askForMeetingSection()
{
    setPendingMainWindowSection(QString::fromLatin1(meetingSectionRawValue));
}

void WindowRequests::askForPrepSheet(const std::optional<QString>& key)
{
    setPendingPrepEventKey(key);
}

void WindowRequests::dropPrepSheet(const QString& key)
{
    if (m_pendingPrepEventKey == key)
        setPendingPrepEventKey(std::nullopt);
}

std::optional<QString> WindowRequests::takePendingPrepEventKey()
{
    const std::optional<QString> key = m_pendingPrepEventKey;
    setPendingPrepEventKey(std::nullopt);
    return key;
}

std::optional<QString> WindowRequests::takePendingMainWindowSection()
{
    const std::optional<QString> section = m_pendingMainWindowSection;
    setPendingMainWindowSection(std::nullopt);
    return section;
}

void WindowRequests::setPendingPrepEventKey(const std::optional<QString>& value)
{
    assignPublished(*this, m_pendingPrepEventKey, value, &WindowRequests::pendingPrepEventKeyChanged);
}

void WindowRequests::setPendingMainWindowSection(const std::optional<QString>& value)
{
    assignPublished(*this, m_pendingMainWindowSection, value, &WindowRequests::pendingMainWindowSectionChanged);
}

}  // namespace vesk
