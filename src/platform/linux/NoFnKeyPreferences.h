#pragma once

#include "platform/KeyboardPreferences.h"

namespace vesk {

// Linux desktops have no system setting for the fn key (the key never reaches applications): it reads as
// unchanged and writes nothing.
class NoFnKeyPreferences final : public KeyboardPreferences {
public:
    std::optional<long long> fnUsageType() override { return std::nullopt; }
    void setFnUsageType(std::optional<long long>) override {}
};

}  // namespace vesk
