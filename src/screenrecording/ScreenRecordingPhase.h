#pragma once

#include <QString>
#include <QUrl>
#include <variant>

namespace vesk {

// Where the screen-recording session stands. Four phases carry a payload; two phases are equal when they are the
// same case with equal payloads (an upload fraction that is not a number equals nothing, itself included).
class ScreenRecordingPhase {
public:
    enum class Case { permissionRequired, uploading, done, failed, idle, preparing, recording, paused, transcribing,
                      trimming };

    static ScreenRecordingPhase idle() { return ScreenRecordingPhase(Case::idle); }
    static ScreenRecordingPhase preparing() { return ScreenRecordingPhase(Case::preparing); }
    static ScreenRecordingPhase recording() { return ScreenRecordingPhase(Case::recording); }
    static ScreenRecordingPhase paused() { return ScreenRecordingPhase(Case::paused); }
    static ScreenRecordingPhase transcribing() { return ScreenRecordingPhase(Case::transcribing); }
    static ScreenRecordingPhase trimming() { return ScreenRecordingPhase(Case::trimming); }
    static ScreenRecordingPhase permissionRequired(const QString& message);
    static ScreenRecordingPhase failed(const QString& message);
    static ScreenRecordingPhase uploading(double fraction);
    static ScreenRecordingPhase done(const QUrl& watchURL, const QString& videoID);

    Case kind() const { return m_case; }
    // The sentence of `permissionRequired` and `failed`; empty otherwise.
    QString message() const;
    double fraction() const;
    QUrl watchURL() const;
    QString videoID() const;

    // Uploading, recording, paused, transcribing and trimming.
    bool isBusy() const;
    bool isCapturing() const { return m_case == Case::recording || m_case == Case::paused; }

    friend bool operator==(const ScreenRecordingPhase& left, const ScreenRecordingPhase& right);

private:
    struct Done {
        QUrl watchURL;
        QString videoID;
    };
    explicit ScreenRecordingPhase(Case kind) : m_case(kind) {}

    Case m_case;
    std::variant<std::monostate, QString, double, Done> m_payload;
};

}  // namespace vesk
