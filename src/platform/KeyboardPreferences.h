#pragma once

#include <optional>

namespace vesk {

// The desktop's own setting for what the fn (Globe) key does. Desktops without such a setting read it as absent
// and ignore writes, so nothing the dictation hotkey does to it can change the user's keyboard.
class KeyboardPreferences {
public:
    virtual ~KeyboardPreferences() = default;

    virtual std::optional<long long> fnUsageType() = 0;
    // Absent removes the value.
    virtual void setFnUsageType(std::optional<long long> value) = 0;
};

}  // namespace vesk
