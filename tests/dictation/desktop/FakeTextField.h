#pragma once

#include "platform/AccessibilityService.h"
#include "platform/AccessibleElement.h"

#include <QString>
#include <functional>
#include <optional>

namespace vesk::test {

// A text field as the accessibility layer would show it, in memory: value, placeholder, selection, role. An
// optional hook rewrites the value after text is typed into it, as some applications do (a hint left glued to the
// text); a whole value written back is taken as given.
class FakeTextField final : public AccessibleElement {
public:
    QString text;
    std::optional<QString> placeholderText;
    TextRange selection;
    QString roleName = QStringLiteral("entry");
    bool editable = true;
    bool password = false;
    bool acceptsSelectionReplace = true;
    std::function<QString(const QString&)> rewrite;
    // A written string ends at this character, as a C string ends at its NUL.
    std::optional<QChar> writesEndAt;
    std::shared_ptr<AccessibleElement> parentElement;
    int writes = 0;

    std::optional<qint64> processId() override { return 4242; }
    std::optional<QString> role() override { return roleName; }
    bool isPasswordField() override { return password; }
    bool isEditableText() override { return editable; }
    std::optional<QString> title() override { return QStringLiteral("field"); }
    std::optional<QRect> geometry() override { return QRect(10, 20, 300, 30); }
    std::optional<QString> value() override { return text; }
    std::optional<QString> placeholder() override { return placeholderText; }
    std::optional<int> characterCount() override { return int(text.size()); }
    std::optional<TextRange> selectedRange() override { return selection; }
    bool setValue(const QString& newText) override
    {
        if (!editable || password)
            return false;
        ++writes;
        text = cut(newText);
        return true;
    }
    bool setSelectedRange(TextRange range) override
    {
        selection = range;
        return true;
    }
    bool replaceSelection(const QString& inserted) override
    {
        if (!acceptsSelectionReplace || !editable || password)
            return false;
        ++writes;
        const QString replaced = text.left(selection.location) + cut(inserted) + text.mid(selection.location + selection.length);
        text = rewrite ? rewrite(replaced) : replaced;
        selection = TextRange{selection.location + int(inserted.size()), 0};
        return true;
    }
    bool focus() override { return true; }
    std::shared_ptr<AccessibleElement> parent() override { return parentElement; }

private:
    QString cut(const QString& written) const
    {
        return writesEndAt && written.contains(*writesEndAt) ? written.left(written.indexOf(*writesEndAt)) : written;
    }
};

// An accessibility layer whose focus is one fake field and whose calls run at once on the calling thread.
class InMemoryAccessibility final : public AccessibilityService {
public:
    std::shared_ptr<FakeTextField> focused = std::make_shared<FakeTextField>();
    bool isEnabled() override { return true; }
    bool enable() override { return true; }
    std::shared_ptr<AccessibleElement> focusedElement() override { return focused; }
    std::shared_ptr<AccessibleElement> focusedElement(qint64) override { return focused; }
    QFuture<void> run(std::function<void()> work) override
    {
        work();
        return QtFuture::makeReadyFuture();
    }
};

}  // namespace vesk::test
