#pragma once

#include "core/Cancellation.h"
#include "core/Error.h"
#include "screenrecording/ScreenRecordingCompanions.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace vesk {

class TakeAudioDecoder;

// The plain-text transcript of a take, made by the on-device recogniser (the meeting model when it is installed,
// else the dictation model) from the first two minutes of the take's sound. The text grows in `transcript` as
// each stretch is recognised. One transcription at a time: a new one, or `cancel`, ends the one before, which
// then returns the words it had. GUI thread.
class ScreenRecordingTranscriptService : public QObject, public ScreenRecordingTranscriber {
    Q_OBJECT
    Q_PROPERTY(QString transcript READ transcript NOTIFY transcriptChanged)
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
public:
    class TranscriptError : public Error {
    public:
        enum class Kind { notAuthorized, unavailable };
        explicit TranscriptError(Kind kind);
        Kind kind() const { return m_kind; }

    private:
        Kind m_kind;
    };

    // Only the start of a long take is transcribed.
    static constexpr double maximumSeconds = 120.0;
    // The stretches recognised one after the other, overlapping so that no word is cut in two.
    static constexpr double windowSeconds = 25.0;
    static constexpr double windowOverlapSeconds = 3.0;

    explicit ScreenRecordingTranscriptService(TakeAudioDecoder& decoder, QObject* parent = nullptr);
    ~ScreenRecordingTranscriptService() override;

    const QString& transcript() const { return m_transcript; }
    bool isRunning() const { return m_isRunning; }
    const std::optional<QString>& lastError() const { return m_lastError; }

    // The text of the take's first two minutes. Throws TranscriptError(unavailable) when no speech model is
    // installed, the recogniser's or the decoder's Error when nothing was recognised, CancelledError when it
    // was cancelled before any words came.
    QCoro::Task<QString> transcribe(QString filePath) override;
    // Ends the running transcription at once; its caller gets the words recognised so far.
    void cancel() override;

signals:
    void transcriptChanged();
    void isRunningChanged();
    void lastErrorChanged();

private:
    struct Run;
    QCoro::Task<> recognise(QString filePath, std::shared_ptr<Run> run);
    void finish(const std::shared_ptr<Run>& run, std::exception_ptr error);
    void setTranscript(const QString& text);
    void setRunning(bool running);
    void setLastError(const std::optional<QString>& error);

    TakeAudioDecoder& m_decoder;
    QString m_transcript;
    bool m_isRunning = false;
    std::optional<QString> m_lastError;
    std::shared_ptr<Run> m_run;
};

}  // namespace vesk
