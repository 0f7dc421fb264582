#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

namespace vesk {

class LiveCapture;
class MeetingRun;
class SessionStatus;
class TaskDraft;
class ThemSpeakerRegistry;
class Transcript;

// Writes the checkpoint shortly after the user chooses something for the meeting being recorded or paused (its
// title, date, workspace or client, a speaker's name or contact), so that a kill right after keeps the choice; the
// periodic checkpoint may be a minute away, and a paused meeting has none. Changes that come in a burst (a title
// typed key by key) make one write.
class MeetingChoicesCheckpoint : public QObject {
    Q_OBJECT

public:
    static constexpr int settleMilliseconds = 1000;

    MeetingChoicesCheckpoint(const SessionStatus& status, MeetingRun& run, TaskDraft& filing, Transcript& transcript,
                             const ThemSpeakerRegistry& themSpeakers, LiveCapture& live, QObject* parent = nullptr);

private:
    void noteChoice();
    // A rename shows as relabelled lines; only a change of the names or links counts.
    void noteLines();
    bool meetingIsOpen() const;

    const SessionStatus& m_status;
    const ThemSpeakerRegistry& m_themSpeakers;
    LiveCapture& m_live;
    QTimer m_settle;
    QMap<qint64, QString> m_namesSeen;
    QMap<qint64, QString> m_linksSeen;
};

}  // namespace vesk
