#pragma once

#include <QString>
#include <optional>

namespace vesk {

// Where the reminders and the toast read how far a meeting's preparation sheet has come: the readiness (0, 1 or
// 2) of the sheet stored under an event key, none when no sheet is stored under it. The null object knows no
// sheet, so every reminder reads "No prep yet" and offers "Add Prep" until the sheet store is connected.
class MeetingPrepReadinessSource {
public:
    virtual ~MeetingPrepReadinessSource() = default;
    virtual std::optional<int> readiness(const QString& eventKey) const = 0;
    static const MeetingPrepReadinessSource& none();

    // The readiness a reminder shows: that of the stored sheet, 0 without one.
    int readinessOrNone(const QString& eventKey) const { return readiness(eventKey).value_or(0); }
};

}  // namespace vesk
