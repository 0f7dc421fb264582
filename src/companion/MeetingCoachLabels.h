#pragma once

#include "companion/MeetingCoachContext.h"

#include <QString>
#include <optional>

// Speaker labels and names: the transcript says "Me" and "Them"; a review says "You" and the counterpart's name.
namespace vesk::MeetingCoach {

// The person whose meeting room a title names ("Alex's Zoom Meeting" → "Alex"), or nothing.
std::optional<QString> counterpartName(const QString& title);

// Whether a transcript speaker label is the recorder's own voice ("Me", "you", "me 2").
bool isRecorderLabel(const QString& speakerLabel);

// Generated text with the transcript's labels replaced by the recorder's label and the main counterpart.
QString relabel(const QString& text, const MeetingCoachContext& context);

// How a speaker is named in the excerpts: "You", the main counterpart for any "Them", else the label itself.
QString displaySpeakerLabel(const QString& speakerLabel, const MeetingCoachContext& context);
// Who owns a step taken from a speaker's line: the recorder's label, the main counterpart, or the label.
QString ownerForSpeaker(const QString& speakerLabel, const MeetingCoachContext& context);

}  // namespace vesk::MeetingCoach
