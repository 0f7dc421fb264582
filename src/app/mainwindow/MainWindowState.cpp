#include "app/mainwindow/MainWindowState.h"

namespace vesk {

namespace {

template <typename T, typename Owner>
void assignAndAnnounce(T& field, const T& value, Owner* owner)
{
    if (field == value)
        return;
    field = value;
    emit owner->changed();
}

}  // namespace

void ScreenRecordingState::setPhase(Phase phase)
{
    assignAndAnnounce(m_phase, phase, this);
}

void ScreenRecordingState::setDraftCount(int count)
{
    assignAndAnnounce(m_draftCount, count, this);
}

void ActivityTrackingState::setTrackingActive(bool active)
{
    assignAndAnnounce(m_active, active, this);
}

void ActivityTrackingState::setLastSample(const std::optional<ActivitySample>& sample)
{
    assignAndAnnounce(m_lastSample, sample, this);
}

}  // namespace vesk
