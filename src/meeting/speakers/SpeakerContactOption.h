#pragma once

#include <QString>
#include <optional>

namespace vesk {

// A remote speaker's contact choice in the rename: a workspace client or a calendar attendee.
struct SpeakerContactOption {
    enum class Kind { client, attendee };
    QString id;
    QString name;
    std::optional<QString> detail;
    Kind kind = Kind::client;
    bool operator==(const SpeakerContactOption&) const = default;
};

}  // namespace vesk
