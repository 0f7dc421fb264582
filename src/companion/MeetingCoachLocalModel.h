#pragma once

#include "companion/MeetingCoachOnDeviceGenerator.h"

namespace vesk {

// The coach's language model on Linux: the model named in the settings, on the model server at the configured
// address on this computer. Both are read afresh whenever a review is wanted, so a change in the settings holds
// for the next review; no model named means the rule-based review, with no request at all.
class MeetingCoachLocalModel final : public MeetingCoachLanguageModel {
public:
    bool isChosen() const override;
    QCoro::Task<std::optional<MeetingCoachRecap::ModelNotUsed>> whyUnavailable(CancellationToken cancel) override;
    QCoro::Task<Response> respond(QString instructions, QString prompt, CancellationToken cancel) override;
    // The model server's bounds: the wait for the first piece of the answer and the time to write it.
    std::optional<std::chrono::seconds> longestExchange(const QString& instructions,
                                                        const QString& prompt) const override;
};

}  // namespace vesk
