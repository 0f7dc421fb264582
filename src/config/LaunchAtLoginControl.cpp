#include "config/LaunchAtLoginControl.h"

namespace vesk {

namespace {

class NoLaunchAtLogin final : public LaunchAtLoginControl {
public:
    Status status() const override { return Status::notRegistered; }
    std::optional<QString> setEnabled(bool) override { return std::nullopt; }
};

}  // namespace

LaunchAtLoginControl& LaunchAtLoginControl::none()
{
    static NoLaunchAtLogin instance;
    return instance;
}

}  // namespace vesk
