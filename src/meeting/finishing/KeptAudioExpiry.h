#pragma once

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <optional>

namespace vesk {

class TranscriptPersistence;
class WallClock;

// The audio a meeting keeps for a pass in its own language (AudioAwaitingLanguage) goes when its time ends, while
// the program runs as at a start: whenever the history is loaded for the screen and once an hour on the
// suspend-aware clock, whose check the owner answers by calling removeExpired. Before any file goes, the history
// takes the lines those files hold where they are newer than its entry; a write the disk refuses keeps the files.
class KeptAudioExpiry : public QObject {
    Q_OBJECT
public:
    static constexpr Clock::Duration checkInterval = std::chrono::hours(1);

    explicit KeptAudioExpiry(QObject* parent = nullptr);
    ~KeptAudioExpiry() override;

    // Starts the hourly check; once per process, later calls do nothing.
    void startHourlyCheck();
    // The calendar time the kept audio's date is compared with; only tests set another. Must outlive this object.
    void setWallClock(const WallClock& clock) { m_wallClock = &clock; }

    // Removes the files of every meeting whose kept audio's time is over, but those of the meetings in `inUse` (on
    // screen, recording, finishing, re-transcribed or caught up), whose files go once they are left. Returns how
    // many meetings' files went. A meeting kept because the history refused its lines is told by filesKept.
    int removeExpired(const QSet<QString>& inUse);

    // The history takes the meeting's lines where they are newer than its entry, then its files go. False when the
    // history refused them: the files stay.
    static bool remove(const TranscriptCheckpoint& checkpoint, const QDateTime& now);
    // The history takes the lines a restore of the files would show (a name only the checkpoint holds included) where
    // the checkpoint is newer than its entry. False when the history refused them: the files must stay.
    static bool historyTakesNewerLines(const TranscriptPersistence& files, const TranscriptCheckpoint& checkpoint,
                                       const QDateTime& now);

signals:
    // An hour passed on the clock since the last check.
    void checkDue();
    // The files of the meeting titled `title` stay, its time over, because the history refused their lines.
    void filesKept(const QString& title);

private:
    const WallClock* m_wallClock;
    std::optional<CancellationToken> m_hourlyCheck;
};

}  // namespace vesk
