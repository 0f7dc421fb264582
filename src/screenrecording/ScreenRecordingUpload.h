#pragma once

#include "screenrecording/ScreenRecordingMasterUpload.h"
#include "service/VeskRecorderAPI.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

namespace vesk {

class TakeTrimmer;

// One take as the upload reads it at its start: later edits in the page do not change a running upload.
struct ScreenRecordingUploadTake {
    ScreenRecordingMasterTake master;
    QString workspaceID;
    QString title;  // as typed
    double trimStart = 0.0;
    double trimEnd = 0.0;
};

struct ScreenRecordingUploadResult {
    QUrl watchURL;
    QString videoID;
    // True when the full recording reached the service's storage (and its side files, where both sides had
    // them): only then may the saved take go.
    bool masterStored = false;
};

// One run of the upload, from the trimmed copy to the watch address: the copy to the video host, the master to
// the service's storage, then the completion. Publishes its progress; throws Error with the sentence to show
// when a step that matters fails. The trimmed copy it makes is removed when the run ends, whatever the outcome:
// the next attempt cuts a new one. GUI thread.
class ScreenRecordingUpload : public QObject {
    Q_OBJECT
public:
    static constexpr double videoShare = 0.85;
    static constexpr double masterStep = 0.08;
    static constexpr double shortestAnnouncedSeconds = 1.0;

    ScreenRecordingUpload(const VeskRecorderAPI& api, TakeTrimmer& trimmer, QObject* parent = nullptr);

    QCoro::Task<ScreenRecordingUploadResult> run(ScreenRecordingUploadTake take, VeskAPICredentials credentials);

    // The create-upload request: the title trimmed, or "Screen recording" when that leaves nothing. Throws
    // Error(ScreenRecordingMasterUpload::unreadableLengthMessage) when an end of the trim or the trimmed length
    // cannot be counted in milliseconds.
    static VeskVideoCreateUploadPayload createPayload(const ScreenRecordingUploadTake& take, const QString& uploadFile);

signals:
    void progressed(double fraction);

private:
    QCoro::Task<ScreenRecordingUploadResult> send(ScreenRecordingUploadTake take, VeskAPICredentials credentials,
                                                  QString uploadFile);
    QCoro::Task<bool> sendMaster(const ScreenRecordingUploadTake& take, const VeskAPICredentials& credentials,
                                 const QString& videoID);
    QCoro::Task<> sendMasterFiles(const ScreenRecordingUploadTake& take, VeskMasterUploadResponse reply);

    const VeskRecorderAPI& m_api;
    TakeTrimmer& m_trimmer;
};

}  // namespace vesk
