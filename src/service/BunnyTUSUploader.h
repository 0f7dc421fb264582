#pragma once

#include "core/Error.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <functional>

namespace vesk::BunnyTUSUploader {

// A failed upload to the video host. The description is the sentence the recording page shows.
class UploadError : public Error {
public:
    enum class Kind { badStatus, invalidURL, missingLocation };

    // "Upload failed (<status>): " and the first 200 characters of the body.
    static UploadError badStatus(int status, const QString& body);
    static UploadError invalidURL();       // "Invalid Bunny upload endpoint."
    static UploadError missingLocation();  // "Bunny did not return an upload URL."

    Kind kind() const { return m_kind; }
    int status() const { return m_status; }
    QString body() const { return m_body; }

private:
    UploadError(Kind kind, int status, QString body, const QString& description);
    Kind m_kind;
    int m_status = 0;
    QString m_body;
};

// Bytes per data request.
inline constexpr qint64 chunkSize = 5'242'880;

// Told the uploaded fraction (0…1) after each data request, without the upload waiting: queued to the thread of
// the upload's progress context, and dropped when that context no longer exists.
using ProgressReceiver = std::function<void(double)>;

// Uploads a video file to the video host with the tus 1.0.0 protocol: one creation request, then the file in
// consecutive slices of `chunkSize` bytes, each in its own request, read from disk one slice at a time. The
// host's upload address must have the endpoint's scheme, host and port, since every request carries the
// upload's signature. Nothing is retried or resumed; the first failure ends the upload: UploadError, an Error
// for a file that cannot be read or a failed transport, TimeoutError for a host that stops answering.
// Main thread.
QCoro::Task<> upload(QUrl file, QString endpoint, QString videoID, QString libraryID, QString signature,
                     qint64 expiry, QString fileName, ProgressReceiver progress, QPointer<QObject> progressContext);

}  // namespace vesk::BunnyTUSUploader
