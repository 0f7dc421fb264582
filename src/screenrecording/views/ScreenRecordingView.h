#pragma once

#include "core/Cancellation.h"
#include "core/Clock.h"
#include "screenrecording/ScreenRecordingPhase.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace vesk {

class ScreenRecordingSession;
class ScreenRecordingSetupPreviewController;

// The "Screen record" section: the header, then by the session's phase the setup card with its live preview and
// the saved takes, the wait while the session prepares, what this desktop lacks to record, the live card, the
// wait for the transcript, the trim editor, the upload's progress and its result. It keeps nothing but the
// preview: every control writes the session or calls one of its operations.
//
// Each time it comes into view it prepares the session; while it is shown, the application becoming active
// reads the camera's permission again; the preview runs only in the setup state and starts 150 ms after the last
// change of what it shows; a take that is open when the page goes away is saved.
class ScreenRecordingView : public QWidget {
    Q_OBJECT
public:
    static constexpr Clock::Duration previewDebounce{150};
    static constexpr Clock::Duration pauseBeforeStart{300};

    explicit ScreenRecordingView(ScreenRecordingSession& session, QWidget* parent = nullptr);
    ~ScreenRecordingView() override;

    ScreenRecordingSetupPreviewController& setupPreview() { return *m_preview; }
    // The card of the phase that is shown.
    QWidget* phaseCard() const { return m_card; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showPhase();
    QWidget* makeCard(const ScreenRecordingPhase& phase);
    bool wantsCamera() const;
    QString currentPreviewKey() const;
    void followPreviewKey();
    void restartPreview();
    void stopPreview();
    void startRecording();
    void leave();
    static QCoro::Task<> previewRun(QPointer<ScreenRecordingView> self, CancellationToken token);
    static QCoro::Task<> startSequence(QPointer<ScreenRecordingSetupPreviewController> preview,
                                       QPointer<ScreenRecordingSession> session, Clock& clock);

    ScreenRecordingSession& m_session;
    // At quit the session may end before the window that shows this page.
    QPointer<ScreenRecordingSession> m_sessionAlive;
    Clock& m_clock;
    ScreenRecordingSetupPreviewController* m_preview = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_card = nullptr;
    std::optional<ScreenRecordingPhase> m_cardPhase;
    bool m_shown = false;
    QString m_previewKey;
    std::optional<CancellationToken> m_previewRun;
};

}  // namespace vesk
