#include "dictation/desktop/DictationFieldText.h"

#include <QRegularExpression>

namespace vesk::DictationAccessibility {

namespace {

constexpr int kMinChromeLength = 3;
constexpr int kMaxChromeLength = 160;

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// The four ways a field glues its hint to what was typed: either order, with or without one blank.
bool isTextJoinedWithChrome(const QString& value, const QString& text, const QString& chrome)
{
    return value == text + chrome || value == text + u' ' + chrome || value == chrome + text
        || value == chrome + u' ' + text;
}

}  // namespace

const QStringList& placeholderPrefixes()
{
    static const QStringList prefixes{
        QStringLiteral("write a message"), QStringLiteral("ask anything"), QStringLiteral("ask a question"),
        QStringLiteral("ask me anything"), QStringLiteral("type a message"), QStringLiteral("type your message"),
        QStringLiteral("send a message"), QStringLiteral("enter a message"), QStringLiteral("enter a prompt"),
        QStringLiteral("message claude"), QStringLiteral("talk to claude"), QStringLiteral("how can i help"),
        QStringLiteral("ask cursor"), QStringLiteral("send follow-up"), QStringLiteral("what do you want to know"),
        QStringLiteral("start typing")};
    return prefixes;
}

const QStringList& chromePhrases()
{
    static const QStringList phrases{QStringLiteral("plan, @ for context"), QStringLiteral("@ for context"),
                                     QStringLiteral("/ for commands"), QStringLiteral("edit or add a follow-up"),
                                     QStringLiteral("add a follow-up")};
    return phrases;
}

const QStringList& hintWords()
{
    static const QStringList words{QStringLiteral("message"), QStringLiteral("ask"), QStringLiteral("type"),
                                   QStringLiteral("write"), QStringLiteral("prompt")};
    return words;
}

QString normalizedFieldText(const QString& text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString normalized = text.toLower();
    normalized.replace(QChar(0x2026), QStringLiteral("..."));
    normalized.replace(whiteSpace, QStringLiteral(" "));
    return normalized.trimmed();
}

bool isSameFieldText(const QString& a, const QString& b)
{
    return normalizedFieldText(a) == normalizedFieldText(b);
}

bool isPlaceholderChrome(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.size() < kMinChromeLength || trimmed.size() > kMaxChromeLength)
        return false;
    if (trimmed.contains(QStringLiteral("\n\n")))
        return false;
    const QString normalized = normalizedFieldText(trimmed);
    for (const QString& prefix : placeholderPrefixes()) {
        if (normalized.startsWith(prefix))
            return true;
    }
    for (const QString& phrase : chromePhrases()) {
        if (normalized.contains(phrase))
            return true;
    }
    if (trimmed.endsWith(QChar(0x2026)) || trimmed.endsWith(QStringLiteral("..."))) {
        for (const QString& word : hintWords()) {
            if (normalized.contains(word))
                return true;
        }
    }
    return false;
}

bool looksLikeChromeOnly(const QString& value, const std::optional<QString>& chrome, std::optional<int> characterCount)
{
    if (isBlank(value))
        return false;
    if (characterCount && *characterCount == 0)
        return true;
    if (chrome && !isBlank(*chrome) && isSameFieldText(value, *chrome))
        return true;
    return isPlaceholderChrome(value);
}

std::optional<QString> detectFieldChrome(const std::optional<QString>& value, const std::optional<QString>& placeholder,
                                         std::optional<int> characterCount, const std::optional<QString>& knownChrome)
{
    // A chrome candidate the value is absent from, equal to, or glued to at either end.
    const auto valueShows = [&value](const QString& candidate) {
        return !value || value->isEmpty() || isSameFieldText(*value, candidate) || value->endsWith(candidate)
            || value->startsWith(candidate);
    };
    if (placeholder && !isBlank(*placeholder))
        return valueShows(*placeholder) ? placeholder : std::nullopt;
    if (knownChrome && !isBlank(*knownChrome))
        return valueShows(*knownChrome) ? knownChrome : std::nullopt;
    if (!value)
        return std::nullopt;
    const std::optional<QString> candidate = placeholder ? placeholder : knownChrome;
    if (looksLikeChromeOnly(*value, candidate, characterCount) || isPlaceholderChrome(*value))
        return value;
    return std::nullopt;
}

QString stripFieldChrome(const QString& value, const std::optional<QString>& chrome)
{
    if (!chrome || chrome->isEmpty())
        return value;
    const QString& c = *chrome;
    if (isSameFieldText(value, c))
        return QString();
    if (value.endsWith(c))
        return value.chopped(c.size()).trimmed();
    if (value.startsWith(c))
        return value.mid(c.size()).trimmed();
    if (normalizedFieldText(value).endsWith(normalizedFieldText(c))) {
        const qsizetype at = value.lastIndexOf(c, -1, Qt::CaseInsensitive);
        return at < 0 ? value : value.left(at).trimmed();
    }
    return value;
}

QString cleanedFieldValue(const QString& value, const QString& insertedText, const std::optional<QString>& chrome)
{
    if (!chrome || chrome->isEmpty())
        return value;
    if (isTextJoinedWithChrome(value, insertedText, *chrome))
        return insertedText;
    const QString stripped = stripFieldChrome(value, chrome);
    if (stripped != insertedText && !stripped.contains(insertedText))
        return value;
    return stripped.trimmed();
}

bool fieldShowsChrome(const QString& value, const QString& insertedText, const QString& chrome)
{
    if (chrome.isEmpty())
        return false;
    if (value == insertedText)
        return false;
    if (isSameFieldText(value, chrome))
        return true;
    if (isTextJoinedWithChrome(value, insertedText, chrome))
        return true;
    if (value.endsWith(chrome) && value.startsWith(insertedText))
        return true;
    if (!value.startsWith(chrome))
        return false;
    return value.contains(insertedText);
}

}  // namespace vesk::DictationAccessibility
