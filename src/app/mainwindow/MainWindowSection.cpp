#include "app/mainwindow/MainWindowSection.h"

#include "dictation/views/DrawnSymbol.h"

#include <QPainter>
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
    {MainWindowSection::meeting, "meeting", "Meeting", "waveform", "audio-input-microphone"},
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

constexpr int kFallbackIconSize = 16;

// A plain rounded square with the title's initial: enough to tell the rows apart on a desktop without an icon
// theme, and drawn here so nothing has to be shipped beside the program.
QIcon drawnFallback(MainWindowSection section)
{
    const QChar initial = QString::fromLatin1(traits(section).title).at(0);
    return QIcon(drawnSymbol(kFallbackIconSize, [initial](QPainter& painter) {
        painter.setBrush(QColor(128, 128, 128, 90));
        painter.drawRoundedRect(QRectF(1, 1, kFallbackIconSize - 2, kFallbackIconSize - 2), 4, 4);
        painter.setPen(QColor(60, 60, 60));
        QFont font = painter.font();
        font.setPixelSize(10);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(0, 0, kFallbackIconSize, kFallbackIconSize), Qt::AlignCenter, QString(initial));
    }));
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
    return QIcon::fromTheme(themeIconName(section), drawnFallback(section));
}

}  // namespace vesk::MainWindowSections
