#include "dictation/desktop/DictationFieldAccess.h"

#include "dictation/desktop/DictationFieldText.h"

#include <QSet>
#include <thread>

namespace vesk::DictationAccessibility {

namespace {

using namespace std::chrono_literals;

// The pause before reading a field back, and after writing a cleaned value.
constexpr auto kReadBackPause = 40ms;
constexpr auto kCleanupPause = 20ms;

// Roles that take typed text even when the application does not mark the element editable (web documents,
// terminals).
const QSet<QString>& textInputRoles()
{
    static const QSet<QString> roles{QStringLiteral("text"),          QStringLiteral("entry"),
                                     QStringLiteral("combo box"),     QStringLiteral("document web"),
                                     QStringLiteral("document text"), QStringLiteral("terminal")};
    return roles;
}

int clampTo(int value, int upper)
{
    return std::max(0, std::min(upper, value));
}

// The text with `text` put over characters [a, b) of `before`.
QString spliced(const QString& before, int location, int length, const QString& text)
{
    const int a = clampTo(location, int(before.size()));
    const int b = std::max(a, std::min(int(before.size()), a + std::max(length, 0)));
    return before.left(a) + text + before.mid(b);
}

// The field's selection limited to a text of `limit` units.
std::optional<TextRange> clampedSelection(AccessibleElement& element, int limit)
{
    const std::optional<TextRange> range = element.selectedRange();
    if (!range)
        return std::nullopt;
    const int location = clampTo(range->location, limit);
    const int length = range->length < 0 ? 0 : std::min(std::max(limit - location, 0), range->length);
    return TextRange{location, length};
}

bool verifyInsertion(const InsertionCheck& check, AccessibleElement& element, const Pause& pause)
{
    pause(kReadBackPause);
    cleanUpChromeResidue(element, check.text, check.chrome);
    std::optional<QString> value = element.value();
    if (!value)
        return false;
    if (check.chrome && fieldShowsChrome(*value, check.text, *check.chrome) && element.isEditableText()) {
        const QString cleaned = cleanedFieldValue(*value, check.text, check.chrome);
        if (cleaned != *value) {
            element.setValue(cleaned);
            pause(kCleanupPause);
        }
    }
    value = element.value();
    if (!value)
        return false;
    if (check.chrome && fieldShowsChrome(*value, check.text, *check.chrome))
        return false;
    if (!insertionConfirmed(check, cleanedFieldValue(*value, check.text, check.chrome)))
        return false;
    placeCaretAfterInsertion(element, check.text, check.location, check.chrome);
    return true;
}

}  // namespace

void blockingPause(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

bool isTextInputElement(AccessibleElement& element)
{
    if (element.isPasswordField())
        return false;
    if (element.isEditableText())
        return true;
    const std::optional<QString> role = element.role();
    return role && textInputRoles().contains(*role);
}

std::shared_ptr<AccessibleElement> nearestTextInputElement(std::shared_ptr<AccessibleElement> element)
{
    for (int examined = 0; element && examined < maxAncestorWalk; ++examined) {
        if (isTextInputElement(*element))
            return element;
        element = element->parent();
    }
    return nullptr;
}

std::optional<QString> currentChrome(AccessibleElement& element, const std::optional<QString>& knownChrome)
{
    return detectFieldChrome(element.value(), element.placeholder(), element.characterCount(), knownChrome);
}

std::shared_ptr<DictationFieldTarget> captureTarget(std::shared_ptr<AccessibleElement> element)
{
    const std::optional<QString> value = element->value();
    const std::optional<QString> placeholder = element->placeholder();
    const std::optional<int> count = element->characterCount();
    const std::optional<QString> chrome = detectFieldChrome(value, placeholder, count, std::nullopt);
    QString effective;
    if (value) {
        const std::optional<QString> current = detectFieldChrome(value, placeholder, count, chrome);
        effective = !current ? *value : isSameFieldText(*value, *current) ? QString() : stripFieldChrome(*value, current);
    }
    const std::optional<TextRange> range = clampedSelection(*element, value ? int(value->size()) : 0);
    if (chrome && looksLikeChromeOnly(value.value_or(*chrome), chrome, count))
        return std::make_shared<DictationFieldTarget>(std::move(element), 0, 0, chrome);
    const int effectiveCount = int(effective.size());
    const int location = clampTo(range ? range->location : 0, effectiveCount);
    const int length = range ? std::max(0, std::min(std::max(effectiveCount - location, 0), range->length)) : 0;
    return std::make_shared<DictationFieldTarget>(std::move(element), location, length, chrome);
}

std::optional<QString> chromeStrippedValue(AccessibleElement& element, const std::optional<QString>& knownChrome)
{
    const std::optional<QString> value = element.value();
    if (!value)
        return std::nullopt;
    const std::optional<QString> chrome = detectFieldChrome(value, element.placeholder(), element.characterCount(),
                                                            knownChrome);
    if (!chrome)
        return value;
    return isSameFieldText(*value, *chrome) ? QString() : stripFieldChrome(*value, chrome);
}

std::optional<TextRange> currentSelection(AccessibleElement& element, const std::optional<QString>& knownChrome)
{
    const QString stripped = chromeStrippedValue(element, knownChrome).value_or(QString());
    const QString raw = element.value().value_or(QString());
    const std::optional<TextRange> range =
        clampedSelection(element, int(std::max(stripped.size(), raw.size())));
    if (!range)
        return std::nullopt;
    const int location = clampTo(range->location, int(stripped.size()));
    return TextRange{location, std::max(0, std::min(std::max(int(stripped.size()) - location, 0), range->length))};
}

bool insertionConfirmed(const InsertionCheck& check, const QString& cleanedValue)
{
    const QString& c1 = cleanedValue;
    const QString c2 = cleanedFieldValue(c1, check.text, check.chrome);
    if (!c2.contains(check.text))
        return false;
    if (check.chrome && !check.chrome->isEmpty() && fieldShowsChrome(c1, check.text, *check.chrome) && c2 == c1)
        return false;
    const QString expected = spliced(check.before, check.location, check.length, check.text);
    if (c2 == expected || c1 == expected || c2 == check.text)
        return true;
    if (check.length >= 1) {
        // The selection left in place beside the new text: the replacement did not happen.
        const QString keptSelection = spliced(check.before, check.location, 0, check.text);
        if (c1 == keptSelection || c2 == keptSelection)
            return false;
        const qsizetype expectedSize = check.before.size() - check.length + check.text.size();
        return std::abs(c2.size() - expectedSize) <= 1;
    }
    if (!check.before.isEmpty())
        return true;
    return c2.startsWith(check.text) || c2.endsWith(check.text);
}

bool insertViaAccessibility(const QString& text, AccessibleElement& element, int location, int length,
                            std::optional<QString> chrome, const Pause& pause)
{
    if (element.isPasswordField())
        return false;
    if (!chrome)
        chrome = currentChrome(element, std::nullopt);
    const QString raw = element.value().value_or(QString());
    const QString before = chromeStrippedValue(element, chrome).value_or(QString());

    InsertionCheck check{text, before, chrome, 0, 0};
    const bool replaceAll = before.isEmpty() && chrome && !raw.isEmpty();
    if (replaceAll) {
        // The field shows nothing but its hint: select all of it so the text replaces it.
        element.setSelectedRange(TextRange{0, int(raw.size())});
    } else {
        check.location = clampTo(location, int(before.size()));
        const int selected = std::min(int(before.size()) - check.location, length);
        if (selected >= 1)
            element.setSelectedRange(TextRange{check.location, selected});
        check.length = std::max(selected, 0);
    }

    if (element.replaceSelection(text) && verifyInsertion(check, element, pause))
        return true;
    if (!element.isEditableText() || element.isPasswordField())
        return false;
    const QString newValue = (!before.isEmpty() && !replaceAll) ? spliced(before, check.location, check.length, text)
                                                               : text;
    if (element.setValue(newValue)) {
        element.setSelectedRange(TextRange{check.location + int(text.size()), 0});
        if (verifyInsertion(check, element, pause))
            return true;
    }
    // A write that went in only partly (the application or the bus cut the string) would stay in front of the
    // clipboard's paste that follows: the field gets back what it held.
    if (element.value().value_or(QString()) != raw) {
        element.setValue(raw);
        element.setSelectedRange(TextRange{check.location, check.length});
    }
    return false;
}

void cleanUpChromeResidue(AccessibleElement& element, const QString& text, const std::optional<QString>& chrome)
{
    if (!element.isEditableText())
        return;
    const std::optional<QString> value = element.value();
    if (!value)
        return;
    const std::optional<QString> hint = chrome ? chrome : element.placeholder();
    const QString cleaned = cleanedFieldValue(*value, text, hint);
    if (cleaned != *value)
        element.setValue(cleaned);
}

void placeCaretAfterInsertion(AccessibleElement& element, const QString& text, int location,
                              const std::optional<QString>& chrome)
{
    const QString value = chromeStrippedValue(element, chrome).value_or(element.value().value_or(QString()));
    const int size = int(value.size());
    const int textSize = int(text.size());
    const int a = clampTo(location, size);
    int caret = std::min(size, a + textSize);
    if (std::min(size, location) < 1) {
        if (value.left(std::min(size, textSize)) == text || value == text || value.startsWith(text))
            caret = std::min(size, textSize);
        else if (value.endsWith(text))
            caret = size;
    } else if (a + textSize <= size && value.mid(a, textSize) == text) {
        caret = a + textSize;
    }
    element.setSelectedRange(TextRange{caret, 0});
}

std::optional<QString> fieldFingerprint(AccessibleElement& element)
{
    const std::optional<QString> role = element.role();
    const std::optional<qint64> pid = element.processId();
    if (!role || !pid)
        return std::nullopt;
    const QRect geometry = element.geometry().value_or(QRect());
    return QStringList{QString::number(*pid), *role, element.title().value_or(QString()),
                       QString::number(geometry.x()), QString::number(geometry.y()),
                       QString::number(geometry.width()), QString::number(geometry.height())}
        .join(u'|');
}

}  // namespace vesk::DictationAccessibility
