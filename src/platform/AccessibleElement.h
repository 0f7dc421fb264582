#pragma once

#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vesk {

// A range in a text, in UTF-16 code units of the QString that holds the text (implementations convert from and
// to whatever unit the desktop's accessibility layer counts in).
struct TextRange {
    int location = 0;
    int length = 0;
    bool operator==(const TextRange&) const = default;
};

// One element of another application's user interface as the desktop's accessibility layer shows it. Every call
// may talk to the other application and fails soft: an error reads as an absent value or false. Calls block for
// at most the accessibility layer's reply time-out and must be made on the thread that serves the accessibility
// connection (`AccessibilityService::run`).
class AccessibleElement {
public:
    virtual ~AccessibleElement() = default;

    virtual std::optional<qint64> processId() = 0;
    // The role in the accessibility layer's own words ("text", "entry", "password text", "terminal", ...).
    virtual std::optional<QString> role() = 0;
    virtual bool isPasswordField() = 0;
    virtual bool isEditableText() = 0;
    virtual std::optional<QString> title() = 0;
    virtual std::optional<QRect> geometry() = 0;

    virtual std::optional<QString> value() = 0;
    virtual std::optional<QString> placeholder() = 0;
    virtual std::optional<int> characterCount() = 0;
    // The selection, or an empty range at the caret.
    virtual std::optional<TextRange> selectedRange() = 0;

    // Writes; false when the application refused or the element has no such ability.
    virtual bool setValue(const QString& text) = 0;
    virtual bool setSelectedRange(TextRange range) = 0;
    // Replaces the selection (or inserts at the caret) with `text`.
    virtual bool replaceSelection(const QString& text) = 0;
    virtual bool focus() = 0;

    virtual std::shared_ptr<AccessibleElement> parent() = 0;

    // The tree below the element, read one child at a time so that a caller can stop early. No count means the
    // element did not answer (an application too busy to reply in time), which is not the same as no children.
    virtual std::optional<int> childCount() { return 0; }
    virtual std::shared_ptr<AccessibleElement> child(int /*index*/) { return nullptr; }
    // A named attribute of the element, or of the document it shows (a browser page's "DocURL" or "URI").
    virtual std::optional<QString> attribute(const QString& /*name*/) { return std::nullopt; }
    // The element's states in the accessibility layer's words ("showing", "active", "focused", ...).
    virtual QStringList states() { return {}; }
    // The state of the window that has the user's attention.
    static constexpr auto activeState = "active";
};

}  // namespace vesk
