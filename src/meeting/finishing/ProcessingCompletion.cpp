#include "meeting/finishing/ProcessingCompletion.h"

#include "meeting/base/ProgressText.h"

namespace vesk {

namespace ProcessingCompletion {

std::optional<Plan> plan(bool current, const SessionStatus& status, const std::optional<SessionStatus>& statusAfter,
                         const std::optional<QString>& statusLine, qsizetype segmentCount)
{
    if (!current || status.kind() != SessionStatus::Kind::processing)
        return std::nullopt;
    Plan result{statusAfter.value_or(SessionStatus::paused()), statusLine, segmentCount > 0};
    if (statusLine && ProgressText::isProgress(*statusLine))
        result.statusLine = std::nullopt;
    return result;
}

bool mayResumeBackgroundLoading(bool captureRunning, bool passRunning)
{
    return !captureRunning && !passRunning;
}

}  // namespace ProcessingCompletion

quint64 FinishingActivity::begin(Release release)
{
    releaseHeld();
    m_release = std::move(release);
    m_token = ++m_lastToken;
    return m_token;
}

bool FinishingActivity::end(quint64 token)
{
    if (!m_release || token != m_token)
        return false;
    releaseHeld();
    return true;
}

FinishingActivity::~FinishingActivity()
{
    releaseHeld();
}

void FinishingActivity::releaseHeld()
{
    if (!m_release)
        return;
    Release release = std::move(m_release);
    m_release = nullptr;
    m_token = 0;
    release();
}

}  // namespace vesk
