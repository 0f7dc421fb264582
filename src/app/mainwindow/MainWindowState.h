#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>

namespace vesk {

// What the main window reads of the screen recorder: its phase and how many takes are saved. The recorder
// publishes into it; until the recorder exists it stays idle with no takes. GUI thread only.
class ScreenRecordingState : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, preparing, recording, paused, transcribing, trimming, uploading, done, failed,
                       permissionRequired };

    using QObject::QObject;

    Phase phase() const { return m_phase; }
    int draftCount() const { return m_draftCount; }
    void setPhase(Phase phase);
    void setDraftCount(int count);

signals:
    void changed();

private:
    Phase m_phase = Phase::idle;
    int m_draftCount = 0;
};

// The activity tracker's last captured sample: the fields the activity pane shows.
struct ActivitySample {
    QString appName;
    QString windowTitle;
    std::optional<QString> domain;
    QDateTime capturedAt;
    bool operator==(const ActivitySample&) const = default;
};

// What the main window reads of the activity tracker. The tracker publishes into it; until the tracker exists
// tracking is inactive and no sample has been captured. GUI thread only.
class ActivityTrackingState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isTrackingActive() const { return m_active; }
    const std::optional<ActivitySample>& lastSample() const { return m_lastSample; }
    void setTrackingActive(bool active);
    void setLastSample(const std::optional<ActivitySample>& sample);

signals:
    void changed();

private:
    bool m_active = false;
    std::optional<ActivitySample> m_lastSample;
};

}  // namespace vesk
