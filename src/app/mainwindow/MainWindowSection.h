#pragma once

#include <QIcon>
#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// The main window's sections, in the order of the sidebar. The raw value is the case's own name; it is what
// other windows pass when they ask the main window for a section.
enum class MainWindowSection { home, today, meeting, screenRecording, notes, dictation, activity, settings };

namespace MainWindowSections {

const QList<MainWindowSection>& allCases();
QString rawValue(MainWindowSection section);
// Exactly one of the eight raw values (letter case counts); none for any other text.
std::optional<MainWindowSection> fromRawValue(const QString& text);
// The sidebar title, e.g. "Screen record".
QString title(MainWindowSection section);
// The symbol's name as the rest of the program knows it, e.g. "sun.max".
QString symbol(MainWindowSection section);
// The desktop icon theme's name for the symbol, e.g. "weather-clear".
QString themeIconName(MainWindowSection section);
// The theme's icon, or the section's own picture shipped with the program when the theme has none.
QIcon icon(MainWindowSection section);

}  // namespace MainWindowSections

}  // namespace vesk
