#pragma once

#include "core/LinuxWording.h"

#include <QString>
#include <optional>

// The sentences a meeting's start, capture and live path show. Where the original wording names the Mac's own
// settings, these say what a Linux desktop user checks instead; every other word is kept.
namespace vesk::MeetingTexts {

inline const QString noAPIToken =
    LinuxWording::apply(QStringLiteral("Vesk API token not set. Open Settings (\u2318,) to add your token."));
inline const QString microphoneDenied = QStringLiteral(
    "Microphone access denied. Check that a microphone is connected and enabled in this computer's sound settings.");
inline const QString microphoneOnly =
    QStringLiteral("Recording your microphone only — the other participant isn’t being captured. ");
inline const QString systemAudioHint = QStringLiteral(
    "Allow “Vesk Assistant” to record what this computer plays (the monitor of the default output in the sound "
    "settings), then quit and reopen the app.");
inline const QString loadingInterim =
    QStringLiteral("Recording now — loading speech model for accuracy (audio is already being saved)…");
inline const QString loadingStatus = QStringLiteral("Recording — loading speech model…");
inline const QString finishingTranscript = QStringLiteral("Finishing transcript…");
inline const QString transcribing = QStringLiteral("Transcribing…");
inline const QString finishingTranscription = QStringLiteral("Finishing transcription…");
// Home's meeting card while the start catches up the meeting a crash or a kill interrupted.
inline const QString finishingInterruptedMeeting = QStringLiteral("Finishing the interrupted meeting…");
inline const QString timedOut = QStringLiteral("Transcription timed out — showing what we have.");
inline const QString processingActivityReason = QStringLiteral("Finishing meeting transcription");
inline const QString catchingUp = QStringLiteral("Catching up on missed transcription…");
inline const QString catchUpModelUnavailable = QStringLiteral("Speech model unavailable for catch-up transcription.");

// A saved meeting whose lines file yields no line this version reads: it is not opened, and its file is kept.
inline QString unreadableMeetingKept(const QString& title, const QString& folderPath, const QString& keptFileName)
{
    return QStringLiteral("The lines of “%1” could not be read, so it was not opened; its file was kept in the "
                          "meeting history folder (%2) as %3.")
        .arg(title, folderPath, keptFileName);
}

// A speaker named in a meeting that no file could take (the disk refused the history's copy and the meeting has no
// files of its own, or they refused it too), said on the screen shown once the meeting is left.
inline QString renameNotSaved(const QString& title)
{
    return QStringLiteral("A new speaker name in “%1” was not saved: the disk refused it.").arg(title);
}

// A meeting left whose transcript the history refused: its files stay for the next start's import.
inline QString leftMeetingKeptInFiles(const QString& title)
{
    return QStringLiteral("Recent meetings could not save “%1”: the disk refused it. The meeting's files on this "
                          "computer keep it.")
        .arg(title);
}

inline QString loadingInterimTick(qint64 seconds)
{
    return QStringLiteral("Recording now — loading speech model… (%1s)").arg(seconds);
}
inline QString loadingStatusTick(qint64 seconds)
{
    return QStringLiteral("Recording — loading speech model… (%1s)").arg(seconds);
}

}  // namespace vesk::MeetingTexts
