#pragma once

#include <QString>

class QImage;
class QWidget;

namespace vesk::test {

// Saves what `widget` draws as "<name>.png" under the build folder's artefacts/<area>, for people reviewing the
// windows. Fails the calling test when the picture cannot be taken or saved, or shows one flat colour.
void saveArtefact(QWidget& widget, const QString& area, const QString& name);

// Whether a picture shows more than one colour (looked at in a 64 × 64 reduction): one that does not shows nothing.
bool showsSomething(const QImage& picture);

}  // namespace vesk::test
