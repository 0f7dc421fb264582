#pragma once

#include "core/Async.h"
#include "platform/SpeechRecognizer.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class SpeakerModelAccess;

// Whether the three on-device models (meeting and dictation speech models, speaker models) are usable, and the
// user-started download of the missing ones with one progress bar weighted by their sizes. Lives on the GUI
// thread; views observe `state`.
class WhisperModelService : public QObject {
    Q_OBJECT
public:
    class State {
    public:
        enum Kind { downloading, failed, checking, needsDownload, ready };

        static State makeDownloading(double progress, QString stage) { return State(downloading, progress, std::move(stage)); }
        static State makeFailed(QString message) { return State(failed, 0.0, std::move(message)); }
        static State makeChecking() { return State(checking); }
        static State makeNeedsDownload() { return State(needsDownload); }
        static State makeReady() { return State(ready); }

        Kind kind() const { return m_kind; }
        double progress() const { return m_progress; }
        // The stage text while downloading, the message when failed.
        const QString& text() const { return m_text; }

        bool operator==(const State& other) const = default;

    private:
        explicit State(Kind kind, double progress = 0.0, QString text = {})
            : m_kind(kind), m_progress(progress), m_text(std::move(text)) {}
        Kind m_kind;
        double m_progress;
        QString m_text;
    };

    // Download sizes in megabytes; the setup view shows the same numbers.
    static constexpr int meetingModelMegabytes = 632;
    static constexpr int dictationModelMegabytes = 217;
    static constexpr int speakerModelMegabytes = 10;

    // One stage of a download run: where it starts on the progress scale and how much of it it covers.
    struct Stage {
        const char* text;
        double start;
        double span;
        double progressAt(double fraction) const { return start + fraction * span; }
    };
    static const Stage meetingStage;
    static const Stage dictationStage;
    static const Stage speakerStage;

    WhisperModelService(std::shared_ptr<SpeechRecognizerFactory> recognizerFactory,
                        std::shared_ptr<SpeakerModelAccess> speakerModels, QObject* parent = nullptr);

    const State& state() const { return m_state; }

    // Re-checks and re-links the models on disk.
    QCoro::Task<> refresh();
    // Fetches what is missing; errors end in the failed state. A call during a run joins that run.
    QCoro::Task<> downloadModels();
    bool isRunning() const { return m_run.has_value(); }

    static bool isInstalled(const std::function<std::optional<QString>()>& resolver);

signals:
    void stateChanged();

private:
    void setState(State state);
    QCoro::Task<> runDownload();
    QCoro::Task<QString> downloadVariant(QString variant, const Stage& stage);
    DownloadProgress progressReporter(const Stage& stage);
    void applyDownloadProgress(const Stage& stage, double fraction);
    bool speakerModelInstalled() const;
    void startWarmUp();

    std::shared_ptr<SpeechRecognizerFactory> m_factory;
    std::shared_ptr<SpeakerModelAccess> m_speakerModels;
    State m_state = State::makeChecking();
    // The last progress shown by the running download, so that a caller who joins it sees where it stands.
    State m_lastRunProgress = State::makeChecking();
    std::optional<SharedTask<>> m_run;
};

}  // namespace vesk
