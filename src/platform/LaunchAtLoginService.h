#pragma once

#include "core/Error.h"

namespace vesk {

// The registration of the application as something the desktop starts when the user logs in.
class LaunchAtLoginService {
public:
    enum class Status { notRegistered, enabled, requiresApproval };

    // Every failure to register or to unregister; the description is the system's message unchanged.
    class LaunchAtLoginError : public Error {
    public:
        static LaunchAtLoginError registrationFailed(const QString& systemMessage)
        {
            return LaunchAtLoginError(systemMessage);
        }

    private:
        using Error::Error;
    };

    virtual ~LaunchAtLoginService() = default;

    // Registers (true) or unregisters (false) the application. Throws LaunchAtLoginError when the system refuses.
    virtual void setEnabled(bool enabled) = 0;
    // The registration as the system holds it now, read afresh on every call.
    virtual Status status() const = 0;
};

}  // namespace vesk
