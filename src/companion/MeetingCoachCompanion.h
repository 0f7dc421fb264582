#pragma once

#include "companion/MeetingCoachContext.h"
#include "companion/MeetingCoachEntry.h"
#include "companion/MeetingCoachLocalModel.h"
#include "companion/MeetingCoachOnDeviceGenerator.h"
#include "companion/MeetingCoachRecap.h"
#include "core/SerialExecutor.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace vesk {

// The meeting coach as the transcription session uses it: a review of a meeting's lines and the counterpart a
// meeting title names. It lives as long as the program; without a language model it writes rule-based reviews.
// Its own model is the one the settings name on a model server on this computer.
class MeetingCoachCompanion {
public:
    // The model is borrowed and must outlive the companion; none: the local model server of the settings.
    explicit MeetingCoachCompanion(MeetingCoachLanguageModel* model = nullptr);
    MeetingCoachCompanion(const MeetingCoachCompanion&) = delete;
    MeetingCoachCompanion& operator=(const MeetingCoachCompanion&) = delete;

    // `asked` hears of a request to the model on this computer, with the longest it may take. The request is built,
    // and the model's review checked or the rule-based one written, on the coach's own thread, since for a long
    // meeting each takes a noticeable moment; a review cancelled before it is built asks nothing of any model, and
    // one cancelled at any point ends without a review.
    QCoro::Task<std::optional<MeetingCoachRecap>> generateRecap(QList<MeetingCoachEntry> entries,
                                                                MeetingCoachContext context,
                                                                CancellationToken cancel = {},
                                                                MeetingCoachOnDeviceGenerator::ModelAsked asked = {});
    std::optional<QString> counterpartName(const QString& title) const;

private:
    MeetingCoachLocalModel m_localModel;
    MeetingCoachOnDeviceGenerator m_onDevice;
    // Joined before the program leaves, as every computing thread is (core/EngineShutdown.h).
    SerialExecutor m_requests{QStringLiteral("zz.vesk.VeskAssistant.meetingCoach"), SerialExecutor::Role::engine};
};

}  // namespace vesk
