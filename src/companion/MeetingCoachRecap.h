#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace vesk {

// One owned next step of a review.
struct MeetingCoachNextStep {
    QUuid id;
    // "You", a counterpart's name, or "Them".
    QString owner;
    QString task;
    // "critical", "normal" or "low"; a generator's other text is carried as it came.
    QString priority;

    QJsonObject toJson() const;
    static std::optional<MeetingCoachNextStep> fromJson(const QJsonObject& object);
    bool operator==(const MeetingCoachNextStep&) const = default;
};

// The after-meeting review of one meeting. It lives in memory only, while its meeting is shown.
struct MeetingCoachRecap {
    // Which generator wrote it; the raw values are the names below.
    enum class Source { localModel, heuristic };
    // Why the language model the user chose did not write the review, in the kinds the Settings status line tells
    // apart: nothing answers at the server's address, the address is not this computer's, the server does not
    // list the model or is no model server, it answered with a redirect, did not answer in time or closed the
    // connection before its answer, wants an API key, answered with an error or too much; its answer was not a
    // review or reached its bound, the acceptance check refused its review, or the transcript left it nothing to
    // read.
    enum class ModelNotUsed {
        none,
        unreachable,
        addressRefused,
        modelNotListed,
        notAModelServer,
        redirected,
        timedOut,
        connectionClosed,
        answerCut,
        fellSilent,
        wantsKey,
        serverError,
        tooLarge,
        notAReview,
        reachedBound,
        refusedByCheck,
        nothingToRead,
    };

    QString summary;
    QStringList keyTakeaways;
    QList<MeetingCoachNextStep> nextSteps;
    QString coachingTip;  // may be empty
    int youTalkPercent = 50;
    int themTalkPercent = 50;
    QDateTime generatedAt;
    Source source = Source::heuristic;
    // For a rule-based review: why the chosen model's review is not shown; `none` when no model is chosen. Said
    // under the review only: not copied, not part of the JSON form.
    ModelNotUsed modelNotUsed = ModelNotUsed::none;

    // The review as copyable text: its sections, one line each, joined with line feeds.
    QString plainText() const;

    static QString rawValue(Source source);
    static std::optional<Source> sourceFromRawValue(const QString& raw);
    // Every key is required when decoding; a missing or mistyped one gives nothing.
    QJsonObject toJson() const;
    static std::optional<MeetingCoachRecap> fromJson(const QJsonObject& object);

    bool operator==(const MeetingCoachRecap&) const = default;
};

}  // namespace vesk

Q_DECLARE_METATYPE(vesk::MeetingCoachRecap)
