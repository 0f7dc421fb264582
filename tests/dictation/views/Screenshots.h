#pragma once

#include <QString>

class QWidget;

namespace vesk::test {

// Saves what `widget` draws as <build>/screenshots/dictationviews/<name>.png, for a person to look at; returns
// the file's path, empty when it could not be written.
QString saveScreenshot(QWidget* widget, const QString& name);

}  // namespace vesk::test
