#include "XWindowInfo.h"

#include "TestXServer.h"

#include <QRegularExpression>
#include <QStringList>

namespace vesk::test {

namespace {

std::optional<int> field(const QString& output, const char* name)
{
    const QRegularExpression pattern(QRegularExpression::escape(QLatin1String(name)) + QStringLiteral(":\\s+(-?\\d+)"));
    const QRegularExpressionMatch match = pattern.match(output);
    return match.hasMatch() ? std::optional<int>(match.captured(1).toInt()) : std::nullopt;
}

}  // namespace

std::optional<XWindowInfo> XWindowInfo::read(const TestXServer& server, const QString& window)
{
    return parse(server.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window}));
}

std::optional<XWindowInfo> XWindowInfo::parse(const QByteArray& output)
{
    const QString text = QString::fromLocal8Bit(output);
    const auto x = field(text, "Absolute upper-left X");
    const auto y = field(text, "Absolute upper-left Y");
    const auto width = field(text, "Width");
    const auto height = field(text, "Height");
    if (!x || !y || !width || !height)
        return std::nullopt;
    return XWindowInfo{QRect(*x, *y, *width, *height), text.contains(QLatin1String("Map State: IsViewable"))};
}

}  // namespace vesk::test
