#pragma once

#include "platform/AccessibleElement.h"

typedef struct _AtspiAccessible AtspiAccessible;

namespace vesk {

// One AT-SPI object. Offsets cross the boundary converted between the UTF-16 units of QString and the
// characters (code points) AT-SPI counts in. Use on the accessibility service's thread only.
class AtspiElement final : public AccessibleElement {
public:
    // Takes a new reference to `object`.
    explicit AtspiElement(AtspiAccessible* object);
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

private:
    AtspiAccessible* m_object;
};

}  // namespace vesk
