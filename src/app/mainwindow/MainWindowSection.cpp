#include "app/mainwindow/MainWindowSection.h"

#include "core/AppPaths.h"

#include <QFileInfo>
#include <array>

namespace vesk::MainWindowSections {

namespace {

struct SectionTraits {
    MainWindowSection section;
    const char* rawValue;
    const char* title;
    const char* symbol;
    const char* themeIcon;
};

constexpr std::array<SectionTraits, 8> kSections{{
    {MainWindowSection::home, "home", "Home", "house", "go-home"},
    {MainWindowSection::today, "today", "Today", "sun.max", "weather-clear"},
    {MainWindowSection::meeting, "meeting", "Meeting", "waveform", "media-record"},
    {MainWindowSection::screenRecording, "screenRecording", "Screen record", "rectangle.inset.filled.and.person.filled",
     "video-display"},
    {MainWindowSection::notes, "notes", "Notes", "note.text", "accessories-text-editor"},
    {MainWindowSection::dictation, "dictation", "Dictation", "mic", "audio-input-microphone"},
    {MainWindowSection::activity, "activity", "Activity", "chart.bar.xaxis", "utilities-system-monitor"},
    {MainWindowSection::settings, "settings", "Settings", "gearshape", "preferences-system"},
}};

const SectionTraits& traits(MainWindowSection section)
{
    return kSections[static_cast<size_t>(section)];
}

// The section's own picture, shipped beside the program ("<share>/vesk-assistant/sections/<raw value>.svg"), for
// desktops whose icon theme has no icon of the section's name.
QIcon shippedIcon(MainWindowSection section)
{
    const QString path = AppPaths::shippedDataFolder() + QStringLiteral("/sections/")
        + QLatin1String(traits(section).rawValue) + QStringLiteral(".svg");
    return QFileInfo::exists(path) ? QIcon(path) : QIcon();
}

}  // namespace

const QList<MainWindowSection>& allCases()
{
    static const QList<MainWindowSection> cases = [] {
        QList<MainWindowSection> list;
        for (const SectionTraits& entry : kSections)
            list.append(entry.section);
        return list;
    }();
    return cases;
}

QString rawValue(MainWindowSection section)
{
    return QString::fromLatin1(traits(section).rawValue);
}

std::optional<MainWindowSection> fromRawValue(const QString& text)
{
    for (const SectionTraits& entry : kSections) {
        if (text == QLatin1String(entry.rawValue))
            return entry.section;
    }
    return std::nullopt;
}

QString title(MainWindowSection section)
{
    return QString::fromLatin1(traits(section).title);
}

QString symbol(MainWindowSection section)
{
    return QString::fromLatin1(traits(section).symbol);
}

QString themeIconName(MainWindowSection section)
{
    return QString::fromLatin1(traits(section).themeIcon);
}

QIcon icon(MainWindowSection section)
{
    return QIcon::fromTheme(themeIconName(section), shippedIcon(section));
}

}  // namespace vesk::MainWindowSections
