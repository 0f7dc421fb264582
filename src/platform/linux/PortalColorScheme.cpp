#include "platform/linux/PortalColorScheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace vesk {

namespace {

Q_LOGGING_CATEGORY(lcColorScheme, "DesktopColorScheme", QtInfoMsg)

constexpr uint portalDark = 1;
constexpr uint portalLight = 2;
// Read wraps the value in a variant of its own; a variant inside a variant is as deep as the portals go.
constexpr int maximumVariantDepth = 3;

}  // namespace

PortalColorScheme::PortalColorScheme(const QDBusConnection& bus, QObject* parent)
    : DesktopColorScheme(parent), m_bus(bus)
{
    const QString portal = QLatin1String(service);
    // The slot is found by its signature, and Qt resolves a parameter's type by name only once that type has been
    // registered; until something else in the process uses QDBusVariant, the connection would fail silently and
    // the desktop's changes would never arrive.
    qRegisterMetaType<QDBusVariant>();
    const bool following = m_bus.connect(portal, QLatin1String(path), QLatin1String(interface),
                                         QStringLiteral("SettingChanged"), this,
                                         SLOT(settingChanged(QString,QString,QDBusVariant)));
    if (!following && m_bus.isConnected())
        qCWarning(lcColorScheme, "The desktop's colour preference cannot be followed; it is read once at start");
    QDBusMessage read = QDBusMessage::createMethodCall(portal, QLatin1String(path), QLatin1String(interface),
                                                       QStringLiteral("Read"));
    read << QLatin1String(appearanceNamespace) << QLatin1String(colorSchemeKey);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!reply.isError())
            apply(fromPortalValue(reply.value().variant()));
    });
}

std::optional<bool> PortalColorScheme::fromPortalValue(const QVariant& value)
{
    QVariant inner = value;
    for (int depth = 0; depth < maximumVariantDepth && inner.canConvert<QDBusVariant>()
                        && inner.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        inner = inner.value<QDBusVariant>().variant();
    bool isNumber = false;
    const uint scheme = inner.toUInt(&isNumber);
    if (!isNumber)
        return std::nullopt;
    if (scheme == portalDark)
        return true;
    if (scheme == portalLight)
        return false;
    return std::nullopt;
}

void PortalColorScheme::settingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    if (group == QLatin1String(appearanceNamespace) && key == QLatin1String(colorSchemeKey))
        apply(fromPortalValue(value.variant()));
}

void PortalColorScheme::apply(const std::optional<bool>& prefersDark)
{
    if (prefersDark == m_prefersDark)
        return;
    m_prefersDark = prefersDark;
    emit changed();
}

}  // namespace vesk
