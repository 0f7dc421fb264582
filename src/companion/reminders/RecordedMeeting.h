#pragma once

#include <QString>
#include <optional>

namespace vesk {

// The meeting the program has in hand (recording it, paused or finishing it), by the event key of its calendar
// meeting: no reminder of that meeting is shown, since its "Start Recording" would offer what is already done.
// The null object holds no meeting, so every reminder shows.
class RecordedMeeting {
public:
    virtual ~RecordedMeeting() = default;
    virtual std::optional<QString> eventKey() const = 0;
    static const RecordedMeeting& none();

    bool isRecorded(const QString& eventKey) const { return this->eventKey() == eventKey; }
};

}  // namespace vesk
