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

    QString summary;
    QStringList keyTakeaways;
    QList<MeetingCoachNextStep> nextSteps;
    QString coachingTip;  // may be empty
    int youTalkPercent = 50;
    int themTalkPercent = 50;
    QDateTime generatedAt;
    Source source = Source::heuristic;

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
