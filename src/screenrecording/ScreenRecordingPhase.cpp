#include "screenrecording/ScreenRecordingPhase.h"

namespace vesk {

ScreenRecordingPhase ScreenRecordingPhase::permissionRequired(const QString& message)
{
    ScreenRecordingPhase phase(Case::permissionRequired);
    phase.m_payload = message;
    return phase;
}

ScreenRecordingPhase ScreenRecordingPhase::failed(const QString& message)
{
    ScreenRecordingPhase phase(Case::failed);
    phase.m_payload = message;
    return phase;
}

ScreenRecordingPhase ScreenRecordingPhase::uploading(double fraction)
{
    ScreenRecordingPhase phase(Case::uploading);
    phase.m_payload = fraction;
    return phase;
}

ScreenRecordingPhase ScreenRecordingPhase::done(const QUrl& watchURL, const QString& videoID)
{
    ScreenRecordingPhase phase(Case::done);
    phase.m_payload = Done{watchURL, videoID};
    return phase;
}

QString ScreenRecordingPhase::message() const
{
    const QString* text = std::get_if<QString>(&m_payload);
    return text ? *text : QString();
}

double ScreenRecordingPhase::fraction() const
{
    const double* value = std::get_if<double>(&m_payload);
    return value ? *value : 0.0;
}

QUrl ScreenRecordingPhase::watchURL() const
{
    const Done* value = std::get_if<Done>(&m_payload);
    return value ? value->watchURL : QUrl();
}

QString ScreenRecordingPhase::videoID() const
{
    const Done* value = std::get_if<Done>(&m_payload);
    return value ? value->videoID : QString();
}

bool ScreenRecordingPhase::isBusy() const
{
    switch (m_case) {
    case Case::uploading:
    case Case::recording:
    case Case::paused:
    case Case::transcribing:
    case Case::trimming:
        return true;
    default:
        return false;
    }
}

bool operator==(const ScreenRecordingPhase& left, const ScreenRecordingPhase& right)
{
    if (left.m_case != right.m_case)
        return false;
    switch (left.m_case) {
    case ScreenRecordingPhase::Case::permissionRequired:
    case ScreenRecordingPhase::Case::failed:
        return left.message() == right.message();
    case ScreenRecordingPhase::Case::uploading:
        // IEEE comparison: NaN is unequal to everything, and -0 equals +0.
        return left.fraction() == right.fraction();
    case ScreenRecordingPhase::Case::done:
        return left.watchURL() == right.watchURL() && left.videoID() == right.videoID();
    default:
        return true;
    }
}

}  // namespace vesk
