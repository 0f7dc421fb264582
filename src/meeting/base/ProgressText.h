#pragma once

#include <QString>
#include <QStringList>

namespace vesk {

// The progress texts finishing shows while it works. They are cleared when processing completes; the outcome
// sentences of finishing stay.
namespace ProgressText {

inline const QString finishing = QStringLiteral("Finishing transcript…");
inline const QString transcribingSaved = QStringLiteral("Transcribing saved audio…");
inline const QString retranscribingSaved = QStringLiteral("Re-transcribing saved audio…");
inline const QString labelling = QStringLiteral("Labelling speakers…");

// Prefixes of every progress text, in the order the completion tests them.
const QStringList& prefixes();
bool isProgress(const QString& text);

}  // namespace ProgressText
}  // namespace vesk
