#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Pure text functions used by text delivery: the normalisation and comparison of what a text field shows, the
// recognition of its grey hint text (its "chrome", which many chat and prompt boxes report as their value), the
// removal of that hint from a value, and the two checks applied to a value read back after an insertion.
namespace vesk::DictationAccessibility {

const QStringList& placeholderPrefixes();
const QStringList& chromePhrases();
const QStringList& hintWords();

// Lowercased, "…" spelt as "...", white-space runs collapsed to one blank, trimmed.
QString normalizedFieldText(const QString& text);
bool isSameFieldText(const QString& a, const QString& b);
// Whether a text reads like a field's placeholder or hint rather than content.
bool isPlaceholderChrome(const QString& text);
bool looksLikeChromeOnly(const QString& value, const std::optional<QString>& chrome, std::optional<int> characterCount);
std::optional<QString> detectFieldChrome(const std::optional<QString>& value, const std::optional<QString>& placeholder,
                                         std::optional<int> characterCount, const std::optional<QString>& knownChrome);
QString stripFieldChrome(const QString& value, const std::optional<QString>& chrome);
QString cleanedFieldValue(const QString& value, const QString& insertedText, const std::optional<QString>& chrome);
bool fieldShowsChrome(const QString& value, const QString& insertedText, const QString& chrome);

}  // namespace vesk::DictationAccessibility
