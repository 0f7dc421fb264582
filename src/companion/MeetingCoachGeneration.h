#pragma once

#include "companion/MeetingCoachContext.h"
#include "companion/MeetingCoachEntry.h"
#include "companion/MeetingCoachOnDeviceGenerator.h"
#include "companion/MeetingCoachRecap.h"
#include "core/Cancellation.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>
#include <stop_token>
#include <utility>

// Writing a review: the talk split, the model's review where it is available and acceptable, else the
// rule-based one, and one polishing pass over either.
namespace vesk::MeetingCoach {

struct TalkSplit {
    int you = 50;
    int them = 50;
    bool operator==(const TalkSplit&) const = default;
};

// Shares of transcript words by the recorder and by everybody else; pairs of speaker label and text.
TalkSplit talkSplit(const QList<std::pair<QString, QString>>& labelledTexts);
// The same of a meeting's segments.
TalkSplit talkSplit(const QList<MeetingCoachEntry>& segments);

// Never fails: whatever the model does, a review comes back. Cancelling ends the model's part early; `asked`
// hears of the model's request, as the generator tells it.
QCoro::Task<MeetingCoachRecap> generateRecap(QList<MeetingCoachEntry> segments, MeetingCoachContext context,
                                             MeetingCoachOnDeviceGenerator& onDevice, CancellationToken cancel = {},
                                             MeetingCoachOnDeviceGenerator::ModelAsked asked = {});
struct ReviewRequest;
// Asks the model with a request already built from the segments and the context (MeetingCoachExcerpts.h).
QCoro::Task<MeetingCoachOnDeviceGenerator::Outcome> askModel(const ReviewRequest& request,
                                                             MeetingCoachOnDeviceGenerator& onDevice,
                                                             CancellationToken cancel = {},
                                                             MeetingCoachOnDeviceGenerator::ModelAsked asked = {});
// The review that follows the model's outcome: the model's, polished, where the check accepts it, else the
// rule-based one. Both read every segment, which for a long meeting takes a noticeable moment, so the coach runs
// this on its own thread; none once `stop` is requested.
std::optional<MeetingCoachRecap> settleRecap(const MeetingCoachOnDeviceGenerator::Outcome& written,
                                             const QList<MeetingCoachEntry>& segments,
                                             const MeetingCoachContext& context, TalkSplit split,
                                             std::stop_token stop = {});

MeetingCoachRecap polishRecap(const MeetingCoachRecap& recap, const MeetingCoachContext& context);
QString guardCoachingTip(const QString& tip, const MeetingCoachContext& context);
// A generated owner as a name of the meeting: a known name as the context spells it, the recorder's label for
// the recorder's own words, the main counterpart for "Them" or the counterpart's first name, else as written.
QString normaliseOwner(const QString& owner, const MeetingCoachContext& context);
// A known name, or for anybody else the recorder when the task is technical and the main counterpart otherwise.
QString resolveOwner(const QString& owner, const MeetingCoachContext& context, const QString& task);

}  // namespace vesk::MeetingCoach
