#pragma once

#include <QString>
#include <optional>

namespace vesk::ActivityURLDomain {

// The lower-case host of an address without a leading "www." label; none for text that is not an address with
// a host.
std::optional<QString> domain(const QString& urlString);

}  // namespace vesk::ActivityURLDomain
