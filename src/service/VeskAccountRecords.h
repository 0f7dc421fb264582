#pragma once

#include "service/VeskJson.h"

#include <QString>
#include <optional>

namespace vesk {

// One workspace (account) of the user; the workspaces endpoint answers with a bare list of them.
struct VeskWorkspace {
    QString id;
    QString slug;
    QString name;
    QString space_type;

    bool operator==(const VeskWorkspace&) const = default;
    static VeskWorkspace read(const VeskJsonReader& json);
};

// One client of a workspace; the clients endpoint answers with a bare list of them.
struct VeskClientOption {
    QString id;
    QString name;
    std::optional<QString> email;

    bool operator==(const VeskClientOption&) const = default;
    static VeskClientOption read(const VeskJsonReader& json);
};

}  // namespace vesk
