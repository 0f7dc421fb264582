#pragma once

#include "speech/MeetingModelHealth.h"

#include <QString>
#include <optional>

namespace vesk {

// The meeting window's line for a meeting in another language recognised on the small English model, or whose
// audio awaits a recognition in its own language: what happened (the cause, as the start and the loads found it),
// then one thing to do (the button in Settings that mends the meeting model while it is not in place, "Retry
// transcription" once it is, or that a download is under way), then until when the audio is kept. Each fact is
// said once and every button is named as it is labelled.
struct MeetingLanguageLine {
    // Its text stands as English against its language.
    bool recognisedAsEnglish = false;
    // The meeting's language by name; none: it was to be detected.
    std::optional<QString> languageName = std::nullopt;
    // Why the meeting model is kept from meetings now; none: it has not failed since the start's look.
    std::optional<MeetingModelHealth::Cause> cause = std::nullopt;
    // The meeting model is known to be in place now.
    bool modelInPlace = false;
    // A download that puts the meeting model in place runs.
    bool modelFetching = false;
    // The date, as shown, until which its audio is kept for its language; none: no audio is kept.
    std::optional<QString> audioKeptUntil = std::nullopt;
    // A stretch of that audio could not be recognised by the latest pass over it.
    bool stretchLost = false;

    // None when there is nothing to say: recognised in its language, no audio kept.
    std::optional<QString> text() const;
    // The line is shown and sends the user to a download of the meeting model (a button in Settings, or the download
    // under way): "Retry transcription" would only run the small model again meanwhile, so it is not offered beside.
    bool sendsToModelDownload() const;

private:
    // The one thing the line tells the user to do.
    enum class Step { none, downloadMissing, fetchNewCopy, awaitDownload, readSettings, retryLostStretch, retryNow,
                      retryOnceInPlace };
    Step step() const;
    QString causeSentence() const;
    std::optional<QString> instruction() const;
};

}  // namespace vesk
