#pragma once

#include "service/VeskRecorderAPI.h"

#include <QCoroTask>
#include <QString>
#include <optional>

namespace vesk {

// What activity tracking reads of the meeting session. The session adapts itself to this when it is wired; a
// tracker without a session captures and uploads nothing.
class ActivitySessionAccess {
public:
    virtual ~ActivitySessionAccess() = default;

    virtual bool isSignedIn() const = 0;
    // A value that stays the same for one account and differs between accounts (the account's id on the
    // service). Buffered blocks belong to it; none while it is unknown, and then nothing is captured or sent.
    virtual std::optional<QString> accountIdentity() const = 0;
    // A meeting is loading its model, recording or finishing: ticks and uploads leave their work for later.
    virtual bool isMeetingBusy() const = 0;
    // The workspace chosen in the meeting session's picker.
    virtual std::optional<QString> selectedWorkspaceID() const = 0;
    // The base URL and token of the signed-in account.
    virtual QCoro::Task<std::optional<VeskAPICredentials>> apiCredentials() const = 0;
};

}  // namespace vesk
