#include "DesktopProbe.h"

#include "XWindowInfo.h"

#include <QCoreApplication>
#include <QDir>

namespace vesk::test {

namespace {

// The numbers an xprop line lists after its "=" or "#": "NAME(TYPE) = 0, 0, 1440, 876", "... # 0x1a00007, 0x...".
QList<quint64> listedNumbers(const QByteArray& line)
{
    const qsizetype start = std::max(line.indexOf('='), line.indexOf('#'));
    QList<quint64> numbers;
    if (start < 0)
        return numbers;
    for (const QByteArray& part : line.mid(start + 1).split(',')) {
        bool ok = false;
        const quint64 value = part.trimmed().split(' ').constFirst().toULongLong(&ok, 0);
        if (ok)
            numbers.append(value);
    }
    return numbers;
}

QString windowArgument(quint64 window)
{
    return QString::number(window);
}

}  // namespace

QList<quint64> DesktopProbe::rootNumbers(const char* property) const
{
    return listedNumbers(m_server.run(QStringLiteral("xprop"), {QStringLiteral("-root"), QLatin1String(property)}));
}

QRect DesktopProbe::workArea() const
{
    const QList<quint64> area = rootNumbers("_NET_WORKAREA");
    if (area.size() < 4)
        return {};
    return {int(area[0]), int(area[1]), int(area[2]), int(area[3])};
}

QList<quint64> DesktopProbe::stacking() const
{
    return rootNumbers("_NET_CLIENT_LIST_STACKING");
}

QString DesktopProbe::title(quint64 window) const
{
    return QString::fromUtf8(
               m_server.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), windowArgument(window)}))
        .trimmed();
}

QStringList DesktopProbe::titles() const
{
    QStringList names;
    for (const quint64 window : stacking())
        names.append(title(window));
    return names;
}

std::optional<quint64> DesktopProbe::windowTitled(const QString& wanted) const
{
    for (const quint64 window : stacking()) {
        if (title(window) == wanted)
            return window;
    }
    return std::nullopt;
}

QRect DesktopProbe::clientRect(quint64 window) const
{
    const std::optional<XWindowInfo> info = XWindowInfo::read(m_server, windowArgument(window));
    return info ? info->area : QRect();
}

QRect DesktopProbe::frameRect(quint64 window) const
{
    const QList<quint64> extents = listedNumbers(
        m_server.run(QStringLiteral("xprop"), {QStringLiteral("-id"), windowArgument(window), QStringLiteral("_NET_FRAME_EXTENTS")}));
    const QRect client = clientRect(window);
    if (extents.size() < 4)
        return client;
    // left, right, top, bottom
    return client.adjusted(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
}

std::optional<quint64> DesktopProbe::transientFor(quint64 window) const
{
    const QList<quint64> parent = listedNumbers(
        m_server.run(QStringLiteral("xprop"), {QStringLiteral("-id"), windowArgument(window), QStringLiteral("WM_TRANSIENT_FOR")}));
    if (parent.isEmpty() || parent.first() == 0)
        return std::nullopt;
    return parent.first();
}

bool DesktopProbe::isViewable(quint64 window) const
{
    const std::optional<XWindowInfo> info = XWindowInfo::read(m_server, windowArgument(window));
    return info && info->viewable;
}

QString DesktopProbe::screenshot(const QString& name) const
{
    const QString root = qEnvironmentVariableIsSet("VESK_BINARY_DIR") ? qEnvironmentVariable("VESK_BINARY_DIR")
                                                                      : QDir::currentPath();
    const QString folder = root + QStringLiteral("/screenshots/desktop");
    if (!QDir().mkpath(folder))
        return {};
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QFile::remove(path);
    m_server.run(QCoreApplication::applicationDirPath() + QStringLiteral("/screen_grab"), {path}, 30000);
    return QFile::exists(path) ? path : QString();
}

}  // namespace vesk::test
