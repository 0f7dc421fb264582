#pragma once

#include "screenrecording/ScreenRecordingClickEvent.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>

namespace vesk {

// The full recording and what belongs to it, as the master upload sends them.
struct ScreenRecordingMasterTake {
    QString recording;
    std::optional<QString> micAudio;
    std::optional<QString> systemAudio;
    double duration = 0.0;
    QString transcriptText;
    QList<ScreenRecordingClickEvent> clicks;
};

// The master upload's pieces: the body that announces it to the web service and the plain transfers to the
// storage addresses the service signed. The transfers carry no token of ours.
namespace ScreenRecordingMasterUpload {

inline constexpr auto videoContentType = "video/mp4";
inline constexpr auto audioContentType = "audio/mp4";
inline constexpr auto failedTransferMessage = "Master upload failed";
// The note a failed transcript leaves in the take, which is not sent as a transcript.
inline constexpr auto unavailableTranscriptPrefix = "(Transcript unavailable";

// Why a take whose length is not a finite number of seconds, or one too large to count in milliseconds, is not
// announced: no length could be sent for it.
inline constexpr auto unreadableLengthMessage =
    "The recording\u2019s length could not be read, so it was not uploaded. Try recording again.";

// A length or a place in the take, in whole milliseconds (cut toward zero). Throws Error(unreadableLengthMessage)
// when it is not finite or its milliseconds do not fit a 64-bit count.
qint64 countedMilliseconds(double seconds);

// The announcement: content type, byte size (left out when the file cannot be read), length, the side files,
// the clicks and the transcript. Throws Error(unreadableLengthMessage) when the length cannot be counted.
QJsonObject body(const ScreenRecordingMasterTake& take);

// A signed storage address: https, or http to this computer (where no one else can read the transfer).
// Throws VeskRecorderError::invalidResponse for anything else.
QUrl signedURL(const QString& text);

// PUTs the whole file to `url` with `contentType` and no Authorization header. Throws
// VeskRecorderError::server(status, "Master upload failed") for a status outside 200–299 (−1 for no HTTP
// answer), Error when the file cannot be read, TimeoutError when the storage stops answering.
QCoro::Task<> put(QUrl url, QString file, QByteArray contentType);

}  // namespace ScreenRecordingMasterUpload
}  // namespace vesk
