#pragma once

#include "meeting/base/SessionStates.h"

#include <QString>
#include <functional>
#include <optional>

namespace vesk {

// The end of a stopped meeting's processing: which state it rests in and which of finishing's texts go.
namespace ProcessingCompletion {

struct Plan {
    SessionStatus status;
    // The status line after completion: progress texts go, outcome sentences stay.
    std::optional<QString> statusLine;
    bool saveHistory = false;
};

// None when nothing may change: stale work, or a status other than processing (a later state is never
// overwritten).
std::optional<Plan> plan(bool current, const SessionStatus& status, const std::optional<SessionStatus>& statusAfter,
                         const std::optional<QString>& statusLine, qsizetype segmentCount);

// Background model loading resumes only when nothing that needs the processor is running any more.
bool mayResumeBackgroundLoading(bool captureRunning, bool passRunning);

}  // namespace ProcessingCompletion

// The system activity that keeps the machine awake while a meeting finishes. Each stop begins a new one (ending
// the one before); a completion ends the activity only when it is still the one its own drain began, so a late
// completion of an older meeting never lets the machine sleep under a newer one.
class FinishingActivity {
public:
    using Release = std::function<void()>;

    // Ends the current activity and holds the new one; returns its token.
    quint64 begin(Release release);
    // Ends the held activity when `token` names it; false when another (or none) is held.
    bool end(quint64 token);
    bool isHeld() const { return m_release != nullptr; }
    quint64 currentToken() const { return m_token; }

    ~FinishingActivity();

private:
    void releaseHeld();

    Release m_release;
    quint64 m_token = 0;
    quint64 m_lastToken = 0;
};

}  // namespace vesk
