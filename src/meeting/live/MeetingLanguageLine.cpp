#include "meeting/live/MeetingLanguageLine.h"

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

bool MeetingLanguageLine::sendsToModelDownload() const
{
    if (!text())
        return false;
    switch (step()) {
    case Step::downloadMissing:
    case Step::fetchNewCopy:
    case Step::awaitDownload:
        return true;
    default:
        return false;
    }
}

MeetingLanguageLine::Step MeetingLanguageLine::step() const
{
    if (cause) {
        switch (*cause) {
        case MeetingModelHealth::Cause::missing:
            return modelFetching ? Step::awaitDownload : Step::downloadMissing;
        case MeetingModelHealth::Cause::damaged:
            return modelFetching ? Step::awaitDownload : Step::fetchNewCopy;
        case MeetingModelHealth::Cause::couldNotLoad:
            break;
        }
        return Step::readSettings;
    }
    // Nothing failed since the start's look: only the kept audio gives "Retry transcription" something to
    // recognise in the meeting's language.
    if (!audioKeptUntil)
        return Step::none;
    if (modelInPlace)
        return stretchLost ? Step::retryLostStretch : Step::retryNow;
    return modelFetching ? Step::awaitDownload : Step::retryOnceInPlace;
}

std::optional<QString> MeetingLanguageLine::instruction() const
{
    // A lost stretch is told before what to do about it; with the model in place that is one sentence.
    const QString lost = QStringLiteral("A stretch of this meeting's audio could not be recognised");
    const auto after = [&](const QString& todo) {
        return stretchLost && audioKeptUntil ? lost + QStringLiteral(". ") + todo : todo;
    };
    switch (step()) {
    case Step::none:
        break;
    case Step::downloadMissing:
        return after(QStringLiteral("Download the meeting model with %1 in %2.")
                         .arg(quoted(QLatin1String(WhisperModelService::downloadMissingAction)), settingsPlace));
    case Step::fetchNewCopy:
        return after(QStringLiteral("Fetch a new copy with %1 in %2.")
                         .arg(quoted(QLatin1String(WhisperModelService::refetchMeetingModelAction)), settingsPlace));
    case Step::awaitDownload:
        return after(QStringLiteral("A download of the meeting model is under way in %1.").arg(settingsPlace));
    case Step::readSettings:
        return after(QStringLiteral("%1 says why.").arg(settingsPlace));
    case Step::retryLostStretch:
        return lost + QStringLiteral(": press %1 to try it again.").arg(retryButton);
    case Step::retryNow:
        return QStringLiteral("The meeting model is in place now: press %1.").arg(retryButton);
    case Step::retryOnceInPlace:
        return after(QStringLiteral("Once the meeting model is in place, press %1.").arg(retryButton));
    }
    return std::nullopt;
}

}  // namespace vesk
