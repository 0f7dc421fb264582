#include "screenrecording/views/ScreenRecordingPageRules.h"

#include "core/LinuxWording.h"

#include <algorithm>
#include <limits>
#include <cmath>

namespace vesk::ScreenRecordingPageRules {

namespace {

constexpr int kSecondsPerMinute = 60;

}  // namespace

QString elapsedText(int seconds)
{
    const int minutes = seconds / kSecondsPerMinute;
    return QStringLiteral("%1:%2")
        .arg(minutes, 2, 10, QLatin1Char('0'))
        .arg(seconds - kSecondsPerMinute * minutes, 2, 10, QLatin1Char('0'));
}

QString takeLengthText(double seconds)
{
    const double whole = std::isfinite(seconds) ? std::trunc(seconds) : 0.0;
    return elapsedText(int(std::clamp(whole, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()))));
}

QString trimPositionText(double seconds)
{
    return QString::asprintf("%.1fs", seconds);
}

QString percentText(double fraction)
{
    const double percent = std::isfinite(fraction) ? std::trunc(fraction * 100.0) : 0.0;
    return QStringLiteral("%1%").arg(int(std::clamp(percent, 0.0, 100.0)));
}

QString qualityLabel(ScreenRecordingQuality quality)
{
    switch (quality) {
    case ScreenRecordingQuality::efficient:
        return QStringLiteral("720p");
    case ScreenRecordingQuality::high:
        return QStringLiteral("1080p");
    case ScreenRecordingQuality::ultra:
        return QStringLiteral("1440p");
    }
    return {};
}

QString qualityDescription(ScreenRecordingQuality quality)
{
    switch (quality) {
    case ScreenRecordingQuality::efficient:
        return LinuxWording::apply(QStringLiteral("Lightest on GPU \u2014 fine for long takes"));
    case ScreenRecordingQuality::high:
        return QStringLiteral("Sharp enough for most product demos");
    case ScreenRecordingQuality::ultra:
        return QStringLiteral("Best UI text clarity");
    }
    return {};
}

QString displayLabel(const CaptureDisplay& display)
{
    const QString name = display.name.isEmpty() ? QStringLiteral("Display %1").arg(display.displayID) : display.name;
    return QStringLiteral("%1 (%2\u00D7%3)").arg(name).arg(display.frame.width()).arg(display.frame.height());
}

QString draftDetailText(const ScreenRecordingDraft& draft, const QLocale& locale)
{
    const QDateTime created = draft.createdAt.toLocalTime();
    return QStringLiteral("%1 \u00B7 %2 %3")
        .arg(takeLengthText(draft.duration), locale.toString(created.date(), QLocale::ShortFormat),
             locale.toString(created.time(), QLocale::ShortFormat));
}

bool isSetupState(const ScreenRecordingPhase& phase, bool hasOpenTake)
{
    return phase.kind() == ScreenRecordingPhase::Case::idle
           || (phase.kind() == ScreenRecordingPhase::Case::failed && !hasOpenTake);
}

bool editsTake(const ScreenRecordingPhase& phase, bool hasOpenTake)
{
    return phase.kind() == ScreenRecordingPhase::Case::trimming
           || (phase.kind() == ScreenRecordingPhase::Case::failed && hasOpenTake);
}

std::optional<CaptureDisplay> chosenDisplay(const QList<CaptureDisplay>& displays, std::optional<quint32> selected)
{
    if (selected) {
        for (const CaptureDisplay& display : displays)
            if (display.displayID == *selected)
                return display;
    }
    if (displays.isEmpty())
        return std::nullopt;
    return displays.first();
}

quint32 pickedDisplayID(const QList<CaptureDisplay>& displays, std::optional<quint32> selected)
{
    if (selected)
        return *selected;
    return displays.isEmpty() ? 0 : displays.first().displayID;
}

QString previewKey(bool setupState, quint32 displayID, bool wantsCamera)
{
    return QStringLiteral("%1-%2-%3").arg(setupState ? 1 : 0).arg(displayID).arg(wantsCamera ? 1 : 0);
}

TrimValues trimValues(double duration, double trimStart, double trimEnd)
{
    TrimValues values;
    values.length = std::max(std::isfinite(duration) ? duration : shortestTrim, shortestTrim);
    values.end = std::min(values.length, std::max(trimEnd, shortestTrim));
    values.start = std::min(std::max(values.end - shortestTrim, 0.0), std::max(trimStart, 0.0));
    return values;
}

double clampedTrimStart(double proposed, double storedEnd)
{
    const double wanted = std::isnan(proposed) ? 0.0 : std::max(proposed, 0.0);
    return std::min(std::max(storedEnd - shortestTrim, 0.0), wanted);
}

double clampedTrimEnd(double proposed, double storedStart, double length)
{
    return std::min(length, std::max(proposed, storedStart + shortestTrim));
}

}  // namespace vesk::ScreenRecordingPageRules
