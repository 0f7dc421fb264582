#pragma once

#include "dictation/DictationDesktop.h"
#include "platform/AccessibleElement.h"

#include <QString>
#include <memory>
#include <optional>

namespace vesk {

// The text field captured when listening started: the element, where the text goes (UTF-16 offsets into the
// field's value without its hint text), how much of it the text replaces, and the hint text it showed.
class DictationFieldTarget final : public DictationTarget {
public:
    DictationFieldTarget(std::shared_ptr<AccessibleElement> element, int insertLocation, int selectionLength,
                         std::optional<QString> fieldChrome)
        : element(std::move(element)), insertLocation(insertLocation), selectionLength(selectionLength),
          fieldChrome(std::move(fieldChrome))
    {
    }

    const std::shared_ptr<AccessibleElement> element;
    const int insertLocation;
    const int selectionLength;
    const std::optional<QString> fieldChrome;
};

}  // namespace vesk
