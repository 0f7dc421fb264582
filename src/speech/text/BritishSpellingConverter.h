#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace vesk {

// Rewrites American spellings of recognised English text into British ones, whole words only, keeping the
// letter case of each occurrence.
namespace BritishSpellingConverter {

// (American, British), lower case, in the order they are applied.
const QList<QPair<QString, QString>>& wordPairs();

QString convert(const QString& text);
QString replaceWholeWord(const QString& text, const QString& word, const QString& replacement);

}  // namespace BritishSpellingConverter
}  // namespace vesk
