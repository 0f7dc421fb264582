#pragma once

#include <QDateTime>
#include <QString>

namespace vesk {

// One transcript line as the meeting coach reads it: who spoke, what was said, and when.
struct MeetingCoachEntry {
    QString speakerLabel;
    QString text;
    QDateTime date;
    bool operator==(const MeetingCoachEntry&) const = default;
};

}  // namespace vesk
