#pragma once

#include "dictation/views/ListeningIndicatorMode.h"
#include "widgets/FloatingPanel.h"
#include "core/ReplaceableTask.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class QLabel;

namespace vesk {

class BusySpinner;
class DictationListeningWaveformView;
class ThinProgressBar;

// The dark pill near the bottom of the primary screen that says what a dictation is doing: loading the model,
// starting the microphone, listening (with the level meter) or transcribing (with a bar that creeps towards
// full). A click while listening finishes the dictation. One instance lives for the whole process; the dictation
// service drives it.
class DictationListeningIndicatorController : public QObject {
    Q_OBJECT
public:
    using Mode = ListeningIndicatorMode;

    static constexpr int fontPixelSize = 13;
    static constexpr double backgroundAlpha = 0.72;

    explicit DictationListeningIndicatorController(QObject* parent = nullptr);
    ~DictationListeningIndicatorController() override;

    // Builds the pill on first use, lays it out for `mode`, places it and brings it to the front without taking
    // the focus. Showing another mode re-lays out the same pill.
    void show(Mode mode);
    // Stops the progress, resets the meter and withdraws the pill (kept for the next show).
    void hide();
    // The pill's click: finishes the dictation while listening, nothing otherwise.
    void handlePanelClick();

    void setOnFinishListening(std::function<void()> action) { m_onFinishListening = std::move(action); }
    // The configured dictation hotkey's display name, which the listening text names.
    void setHotkeyName(const QString& name);

    std::optional<Mode> currentMode() const { return m_currentMode; }
    double transcribingProgress() const { return m_transcribingProgress; }

    // Absent until the first show.
    DictationListeningWaveformView* waveformView() const { return m_waveform; }
    FloatingPanel* panel() const { return m_panel; }
    QLabel* label() const { return m_label; }
    BusySpinner* spinner() const { return m_spinner; }
    ThinProgressBar* progressBar() const { return m_progressBar; }

private:
    class Pill;

    void makePanel();
    void startProgressTimer();
    void advanceProgress();
    void place();

    QPointer<FloatingPanel> m_panel;
    QLabel* m_label = nullptr;
    BusySpinner* m_spinner = nullptr;
    ThinProgressBar* m_progressBar = nullptr;
    DictationListeningWaveformView* m_waveform = nullptr;
    ReplaceableTask m_progressTimer;  // the repeating step of the transcribing bar
    double m_transcribingProgress = 0.0;
    std::optional<Mode> m_currentMode;
    std::function<void()> m_onFinishListening;
    QString m_hotkeyName;
};

}  // namespace vesk
