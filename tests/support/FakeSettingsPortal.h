#pragma once

#include "FakeDBusService.h"

#include <QDBusVariant>

namespace vesk::test {

// A stand-in for the desktop portal's settings interface, holding one setting: the appearance's "color-scheme"
// (0 no preference, 1 dark, 2 light). Read answers it the way the portal does, as a variant inside a variant;
// `setColorScheme` changes it and sends SettingChanged.
class FakeSettingsPortal : public FakeDBusService {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    FakeSettingsPortal(const QString& address, const QString& connectionName, uint colorScheme);

    void setColorScheme(uint colorScheme);

public slots:
    QDBusVariant Read(const QString& group, const QString& key);

private:
    uint m_colorScheme;
};

}  // namespace vesk::test
