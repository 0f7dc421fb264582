#pragma once

#include "companion/MeetingCoachContext.h"
#include "companion/MeetingCoachRecap.h"
#include "core/Cancellation.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

namespace vesk {

// The structured answer asked of a language model, field by field as the model is told to fill it.
struct MeetingCoachNextStepDraft {
    QString owner;
    QString task;
    QString priority;
};

struct MeetingCoachDraft {
    QString summary;
    QStringList keyTakeaways;
    QList<MeetingCoachNextStepDraft> nextSteps;
    QString coachingTip;

    // What the model is shown for each field.
    static const QString summaryGuide;
    static const QString keyTakeawaysGuide;
    static const QString nextStepsGuide;
    static const QString coachingTipGuide;
    static const QString ownerGuide;
    static const QString taskGuide;
    static const QString priorityGuide;
};

// A language model on this computer that writes a draft review from instructions and a prompt: the model on a
// local model server (MeetingCoachLocalModel); while it is unavailable the rule-based review runs.
class MeetingCoachLanguageModel {
public:
    // The outcome of one request: a draft, or the model's description of its failure and its kind.
    struct Response {
        std::optional<MeetingCoachDraft> draft;
        QString errorDescription;
        MeetingCoachRecap::ModelNotUsed failure = MeetingCoachRecap::ModelNotUsed::serverError;
    };

    virtual ~MeetingCoachLanguageModel() = default;
    // Whether the user has chosen this model at all. A rule-based review then says why the model's was not used;
    // without a choice the rule-based review is the expected one.
    virtual bool isChosen() const { return true; }
    // Why the model cannot write a review now, nothing when it can; asked when a review is wanted, since the model
    // may be on a server that has gone away since the last meeting. `none` is a model that is not chosen.
    virtual QCoro::Task<std::optional<MeetingCoachRecap::ModelNotUsed>> whyUnavailable(CancellationToken cancel) = 0;
    // A fresh conversation with these instructions and no tools, answered as one complete draft. A cancelled
    // request ends with a failure at once.
    virtual QCoro::Task<Response> respond(QString instructions, QString prompt, CancellationToken cancel) = 0;
    // The longest a request with these texts may take from its start to the answer's end; none when the model
    // keeps no such bound.
    virtual std::optional<std::chrono::seconds> longestExchange(const QString& instructions,
                                                                const QString& prompt) const;
};

// A model that is never available, for a coach that must write rule-based reviews only.
class UnavailableMeetingCoachModel final : public MeetingCoachLanguageModel {
public:
    bool isChosen() const override { return false; }
    QCoro::Task<std::optional<MeetingCoachRecap::ModelNotUsed>> whyUnavailable(CancellationToken cancel) override;
    QCoro::Task<Response> respond(QString instructions, QString prompt, CancellationToken cancel) override;
};

// Asks the on-device model for a review of the excerpts. It keeps no state between meetings.
class MeetingCoachOnDeviceGenerator {
public:
    // Characters of a model error's description written to the meeting's diagnostics log.
    static constexpr qsizetype loggedErrorLength = 160;

    explicit MeetingCoachOnDeviceGenerator(MeetingCoachLanguageModel& model) : m_model(model) {}

    // Told as the model is asked, with the longest its exchange may take (the model's own bound).
    using ModelAsked = std::function<void(std::chrono::seconds longestWait)>;

    // The model's review, or why there is none when a chosen model was not used.
    struct Outcome {
        std::optional<MeetingCoachRecap> recap;
        MeetingCoachRecap::ModelNotUsed notUsed = MeetingCoachRecap::ModelNotUsed::none;
    };

    // No review when the model is unavailable, the excerpts are blank, the model fails (logged) or the review is
    // cancelled (not logged, and no reason: the meeting it was for is no longer shown). `asked` hears of the
    // request once the model is available, when the model bounds it.
    QCoro::Task<Outcome> generate(QString excerpts, MeetingCoachContext context, int youPercent, int themPercent,
                                  CancellationToken cancel = {}, ModelAsked asked = {});

    static QString instructions(const MeetingCoachContext& context, int youPercent, int themPercent);
    static QString prompt(const QString& excerpts);
    // The draft as a review: blank takeaways dropped, a blank owner made the recorder's, an empty priority
    // "normal"; nothing else is changed or shortened.
    static MeetingCoachRecap recapFromDraft(const MeetingCoachDraft& draft, const MeetingCoachContext& context,
                                            int youPercent, int themPercent, const QDateTime& now);

private:
    MeetingCoachLanguageModel& m_model;
};

}  // namespace vesk
