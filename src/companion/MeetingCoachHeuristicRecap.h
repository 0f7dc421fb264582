#pragma once

#include "companion/MeetingCoachContext.h"
#include "companion/MeetingCoachEntry.h"
#include "companion/MeetingCoachRecap.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <stop_token>

// The rule-based review: project lines picked by the classifiers, their decisions and commitments cleaned into
// sentences, and a small playbook of fixed texts for meetings about ads and lead tracking. Canned texts are used
// only when the meeting's words hold the playbook's subject as whole words, and a canned text that names the
// client or the person it was written for only when that name was said.
namespace vesk::MeetingCoach {

inline constexpr int maximumTakeaways = 5;
inline constexpr int maximumNextSteps = 6;
inline constexpr int maximumCannedTakeaways = 6;
// Recorder shares from which the coaching tip changes.
inline constexpr int mostlyYouPercent = 70;
inline constexpr int mostlyThemPercent = 30;

extern const QString noContentSummary;
extern const QString noUsableLineSummary;

// Asks `stop` between the segments it reads; a review stopped early is incomplete and is not to be used.
MeetingCoachRecap heuristicRecap(const QList<MeetingCoachEntry>& segments, const MeetingCoachContext& context,
                                 int youPercent, int themPercent, std::stop_token stop = {});

QString coachingTipForShare(int youPercent);
QString cleanSentence(const QString& text);
bool isCommitment(const QString& text);
bool isAdTrackingTopic(const QString& text);
QStringList adTrackingTakeaways(const QStringList& texts);
std::optional<QString> adTrackingSummary(const QStringList& texts);
std::optional<QString> adTrackingTakeaway(const QString& text);
QList<MeetingCoachNextStep> adTrackingNextSteps(const QStringList& texts, const MeetingCoachContext& context);
std::optional<MeetingCoachNextStep> nextStepFromSegment(const MeetingCoachEntry& segment,
                                                        const MeetingCoachContext& context);
QString summaryFromLines(const QStringList& lines, const MeetingCoachContext& context);
QString heuristicSummary(const QStringList& workingTexts, const MeetingCoachContext& context,
                         const QStringList& decisions, const QStringList& cannedTakeaways, const QStringList& cleanLines);

}  // namespace vesk::MeetingCoach
