#include "meetingwindow/StatusBanners.h"

#include <algorithm>
#include <cmath>

namespace vesk {

const QString StatusBanners::processingSuffix =
    QStringLiteral(" You can keep using the app \u2014 this runs in the background.");

const QString StatusBanners::historyBehindText =
    QStringLiteral("Recent meetings could not save this transcript: the disk refused it. The meeting's files on this "
                   "computer keep it.");

const QString StatusBanners::changeUnsavedText =
    QStringLiteral("The new name is not saved: the disk refused it, and no file of this meeting on this computer "
                   "keeps it. It stays on screen while the meeting is open and is saved again at your next change "
                   "and when you leave.");

QString StatusBanners::backlogText(double backlogSeconds)
{
    const qint64 minutes = std::max<qint64>(1, qint64(std::floor(backlogSeconds / 60)));
    return QStringLiteral("Transcription is about %1 min behind. ").arg(minutes)
           + QStringLiteral("Keep the app open until it catches up after you stop \u2014 audio is saved locally.");
}

QList<StatusBanner> StatusBanners::banners(const StatusBannerInput& input)
{
    QList<StatusBanner> result;
    const bool processingShown =
        (input.isRecoveringArchivedTranscript || input.isProcessing) && input.processingStatusMessage.has_value();
    if (processingShown)
        result.append({StatusBanner::Kind::processing, (*input.processingStatusMessage + processingSuffix).trimmed(),
                       !input.controlsOfferCancel});
    else if (input.processingStatusMessage && !input.processingStatusMessage->isEmpty())
        result.append({StatusBanner::Kind::info, *input.processingStatusMessage});
    if (input.systemAudioNotice)
        result.append({StatusBanner::Kind::systemAudio, *input.systemAudioNotice});
    // Only where the meeting's own files took what the history refused do they keep it.
    if (input.changeUnsaved)
        result.append({StatusBanner::Kind::historyBehind, changeUnsavedText});
    else if (input.historyCopyBehind)
        result.append({StatusBanner::Kind::historyBehind, historyBehindText});
    if (input.languageNotice)
        result.append({StatusBanner::Kind::language, *input.languageNotice});
    if (input.isRecording && input.transcriptionBacklogSeconds > backlogThresholdSeconds)
        result.append({StatusBanner::Kind::backlog, backlogText(input.transcriptionBacklogSeconds)});
    return result;
}

}  // namespace vesk
