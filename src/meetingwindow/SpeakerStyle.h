#pragma once

#include "meeting/transcript/TranscriptSegment.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <optional>

namespace vesk {

// How a transcript bubble looks for its speaker label: colour, side and header.
class SpeakerStyle {
public:
    enum class Side { leading, trailing };

    // The label's digits read as one base-10 number; none without digits or when they do not read as a number.
    static std::optional<qint64> speakerNumber(const QString& label);
    static QColor speakerColor(const QString& label);
    static Side speakerAlignment(const QString& label);
    // The header's time text ("HH:mm", local time).
    static QString headerTime(const QDateTime& date);
    // The label is the user's own voice ("Me", "You", "Me …").
    static bool isOwnVoice(const QString& label);
    static QColor secondaryColor();
    // Remote speakers numbered 1 to 8999 can be named while several are told apart; the user's own voice never.
    static constexpr qint64 firstNamedSpeaker = 1;
    static constexpr qint64 lastNamedSpeaker = 8999;
    static bool canNameSpeaker(const TranscriptSegment& segment, bool hasMultipleSpeakers);
};

}  // namespace vesk
