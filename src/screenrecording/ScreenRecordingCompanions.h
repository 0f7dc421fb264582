#pragma once

#include <QCoroTask>
#include <QString>

namespace vesk {

// The transcript of a take's sound; throws Error with a sentence for the user.
class ScreenRecordingTranscriber {
public:
    virtual ~ScreenRecordingTranscriber() = default;
    virtual QCoro::Task<QString> transcribe(QString filePath) = 0;
    virtual void cancel() = 0;
};

// Where no recogniser is given: no transcript.
class NullScreenRecordingTranscriber final : public ScreenRecordingTranscriber {
public:
    QCoro::Task<QString> transcribe(QString filePath) override;
    void cancel() override {}
};

}  // namespace vesk
