#pragma once

#include <QFont>
#include <QLabel>

// Text styles of the settings views: caption, callout and headline sizes relative to the application font, and
// the secondary colour for supporting text.
namespace vesk::ViewStyle {

enum class TextSize { smallCaption, caption, callout, body, headline };

QFont font(TextSize size, QFont::Weight weight = QFont::Normal);
void makeSecondary(QWidget* widget);
QLabel* label(const QString& text, TextSize size, bool secondary, QWidget* parent = nullptr);
void makeDestructive(QWidget* button);

}  // namespace vesk::ViewStyle
