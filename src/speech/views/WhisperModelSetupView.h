#pragma once

#include <QPointer>
#include <QPushButton>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vesk {

class WhisperModelService;

// The "On-device transcription setup" sheet: what the models are, how large they are, where the model service
// stands, and the one action its state allows. Shown by the main window and the menu-bar popover; every time it
// is shown it asks the service to check the models again.
class WhisperModelSetupView : public QWidget {
    Q_OBJECT
public:
    explicit WhisperModelSetupView(WhisperModelService& modelService, QWidget* parent = nullptr);

    // "Downloading Dictation model… 87%": the percentage is cut, never rounded up.
    static QString downloadingText(const QString& stage, double progress);

    // The button the state offers, if any (the Return key presses it).
    QPushButton* actionButton() const { return m_actionButton; }

signals:
    // The service reached `ready` while this view was showing it: a window that exists only for the set-up can go.
    void modelsReady();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildStateSection();
    void showDownloadSizes();
    // The section while the service is ready: "Models ready", or what keeps the meeting model from loading.
    void showReady(QVBoxLayout* layout);
    void showMeetingModelRefetch(QVBoxLayout* layout);
    void showFailure(QVBoxLayout* layout, const QString& message, bool hostUnreachable);
    // The state's one button (the default), which starts `action`.
    void addAction(QVBoxLayout* layout, const QString& title,
                   void (WhisperModelSetupView::*action)() = &WhisperModelSetupView::startDownload);
    void startDownload();
    void startRefetch();

    WhisperModelService& m_service;
    QWidget* m_stateSection = nullptr;
    QLabel* m_meetingSize = nullptr;
    QLabel* m_dictationSize = nullptr;
    QLabel* m_speakerSize = nullptr;
    QPointer<QPushButton> m_actionButton;
};

}  // namespace vesk
