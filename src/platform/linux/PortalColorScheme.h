#pragma once

#include "platform/DesktopColorScheme.h"

#include <QDBusConnection>
#include <QDBusVariant>

namespace vesk {

// The settings portal's "color-scheme" of the "org.freedesktop.appearance" namespace (0 no preference, 1 dark,
// 2 light): read once without blocking when made, then followed through the portal's SettingChanged signal, which
// is taken only from the portal's own name. Without a portal the preference stays none.
class PortalColorScheme final : public DesktopColorScheme {
    Q_OBJECT
public:
    static constexpr auto service = "org.freedesktop.portal.Desktop";
    static constexpr auto path = "/org/freedesktop/portal/desktop";
    static constexpr auto interface = "org.freedesktop.portal.Settings";
    static constexpr auto appearanceNamespace = "org.freedesktop.appearance";
    static constexpr auto colorSchemeKey = "color-scheme";

    explicit PortalColorScheme(const QDBusConnection& bus, QObject* parent = nullptr);

    std::optional<bool> prefersDark() const override { return m_prefersDark; }

    // The portal's value (a number, possibly inside nested variants) as a preference.
    static std::optional<bool> fromPortalValue(const QVariant& value);

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply(const std::optional<bool>& prefersDark);

    QDBusConnection m_bus;
    std::optional<bool> m_prefersDark;
};

}  // namespace vesk
