#pragma once

#include "platform/AccessibleElement.h"

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _GMainContext GMainContext;

namespace vesk {

// One AT-SPI object. Offsets cross the boundary converted between the UTF-16 units of QString and the
// characters (code points) AT-SPI counts in; Qt applications pass UTF-16 units through unchanged. Use on the accessibility service's thread only; the last reference
// may be dropped anywhere (the object is then released on the service's thread).
class AtspiElement final : public AccessibleElement {
public:
    // Takes a new reference to `object`; `serviceContext` is the GLib context of the thread that owns libatspi.
    AtspiElement(AtspiAccessible* object, GMainContext* serviceContext);
    ~AtspiElement() override;
    AtspiElement(const AtspiElement&) = delete;
    AtspiElement& operator=(const AtspiElement&) = delete;

    AtspiAccessible* object() const { return m_object; }

    std::optional<qint64> processId() override;
    std::optional<QString> role() override;
    bool isPasswordField() override;
    bool isEditableText() override;
    std::optional<QString> title() override;
    std::optional<QRect> geometry() override;
    std::optional<QString> value() override;
    std::optional<QString> placeholder() override;
    std::optional<int> characterCount() override;
    std::optional<TextRange> selectedRange() override;
    bool setValue(const QString& text) override;
    bool setSelectedRange(TextRange range) override;
    bool replaceSelection(const QString& text) override;
    bool focus() override;
    std::shared_ptr<AccessibleElement> parent() override;
    std::optional<int> childCount() override;
    std::shared_ptr<AccessibleElement> child(int index) override;
    std::optional<QString> attribute(const QString& name) override;
    QStringList states() override;

private:
    bool countsInUtf16();
    // A desktop offset of `text` as a UTF-16 index, and back.
    int utf16Index(const QString& text, int offset);
    int characterOffset(const QString& text, int utf16);

    AtspiAccessible* m_object;
    std::optional<bool> m_countsInUtf16;
    GMainContext* m_serviceContext;
};

}  // namespace vesk
