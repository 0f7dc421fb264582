#include "meeting/MeetingLanguageLine.h"

#include "speech/WhisperModelService.h"

#include <QStringList>

namespace vesk {

namespace {

const QString settingsPlace = QStringLiteral("Settings → Transcription language");

QString quoted(const QString& label)
{
    return QStringLiteral("“%1”").arg(label);
}

const QString retryButton = quoted(QStringLiteral("Retry transcription"));

}  // namespace

std::optional<QString> MeetingLanguageLine::text() const
{
    if (!recognisedAsEnglish && !audioKeptUntil)
        return std::nullopt;
    QStringList sentences;
    if (recognisedAsEnglish)
        sentences << causeSentence();
    if (const std::optional<QString> todo = instruction())
        sentences << *todo;
    if (audioKeptUntil)
        sentences << QStringLiteral("The audio of this meeting is kept until %1.").arg(*audioKeptUntil);
    return sentences.join(QLatin1Char(' '));
}

QString MeetingLanguageLine::causeSentence() const
{
    const QString opening = languageName ? QStringLiteral("This meeting is in %1").arg(*languageName)
                                         : QStringLiteral("This meeting's language was to be detected automatically");
    if (!cause)
        return opening
               + QStringLiteral(", but the meeting model was missing or could not load when it was recognised, so it "
                                "was recognised as English.");
    const QString asEnglish = QStringLiteral(", so this meeting is recognised as English.");
    switch (*cause) {
    case MeetingModelHealth::Cause::missing:
        return opening + QStringLiteral(", but the meeting model is missing") + asEnglish;
    case MeetingModelHealth::Cause::damaged:
        return opening + QStringLiteral(", but the meeting model's files are damaged") + asEnglish;
    case MeetingModelHealth::Cause::couldNotLoad:
        break;
    }
    return opening + QStringLiteral(", but the meeting model could not load") + asEnglish;
}

std::optional<QString> MeetingLanguageLine::instruction() const
{
    // A lost stretch is told before what to do about it; with the model in place that is one sentence.
    const QString lost = QStringLiteral("A stretch of this meeting's audio could not be recognised");
    const auto after = [&](const QString& todo) {
        return stretchLost && audioKeptUntil ? lost + QStringLiteral(". ") + todo : todo;
    };
    const QString underWay = QStringLiteral("A download of the meeting model is under way in %1.").arg(settingsPlace);
    if (cause) {
        switch (*cause) {
        case MeetingModelHealth::Cause::missing:
            return after(modelFetching ? underWay
                                       : QStringLiteral("Download the meeting model with %1 in %2.")
                                             .arg(quoted(QLatin1String(WhisperModelService::downloadMissingAction)),
                                                  settingsPlace));
        case MeetingModelHealth::Cause::damaged:
            return after(modelFetching ? underWay
                                       : QStringLiteral("Fetch a new copy with %1 in %2.")
                                             .arg(quoted(QLatin1String(WhisperModelService::refetchMeetingModelAction)),
                                                  settingsPlace));
        case MeetingModelHealth::Cause::couldNotLoad:
            break;
        }
        return after(QStringLiteral("%1 says why.").arg(settingsPlace));
    }
    // Nothing failed since the start's look: only the kept audio gives "Retry transcription" something to
    // recognise in the meeting's language.
    if (!audioKeptUntil)
        return std::nullopt;
    if (modelInPlace)
        return stretchLost ? lost + QStringLiteral(": press %1 to try it again.").arg(retryButton)
                           : QStringLiteral("The meeting model is in place now: press %1.").arg(retryButton);
    return after(modelFetching ? underWay
                               : QStringLiteral("Once the meeting model is in place, press %1.").arg(retryButton));
}

}  // namespace vesk
