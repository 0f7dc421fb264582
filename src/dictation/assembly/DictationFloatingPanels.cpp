#include "dictation/assembly/DictationFloatingPanels.h"

#include "dictation/views/DictationListeningIndicatorController.h"
#include "dictation/views/DictationListeningWaveformView.h"
#include "dictation/views/DictationResultPanelController.h"

namespace vesk {

namespace {

ResultPanelStyle resultStyleOf(DictationResultStyle style)
{
    switch (style) {
    case DictationResultStyle::warning:
        return ResultPanelStyle::warning;
    case DictationResultStyle::transcript:
        return ResultPanelStyle::transcript;
    case DictationResultStyle::transcriptAccessibilityOff:
        return ResultPanelStyle::transcriptAccessibilityOff;
    }
    return ResultPanelStyle::transcript;
}

}  // namespace

DictationFloatingPanels::DictationFloatingPanels(DictationListeningIndicatorController& indicator,
                                                 DictationResultPanelController& result)
    : m_indicator(indicator), m_result(result)
{
}

void DictationFloatingPanels::showIndicator(DictationIndicatorMode mode)
{
    m_indicator.show(mode);
}

void DictationFloatingPanels::hideIndicator()
{
    m_indicator.hide();
}

void DictationFloatingPanels::updateIndicatorLevel(float level)
{
    // Levels that arrive around the switch out of listening belong to no meter on screen.
    if (m_indicator.currentMode() != ListeningIndicatorMode::listening || !m_indicator.waveformView())
        return;
    m_indicator.waveformView()->updateLevel(level);
}

void DictationFloatingPanels::setOnFinishListening(std::function<void()> callback)
{
    m_indicator.setOnFinishListening(std::move(callback));
}

void DictationFloatingPanels::showResult(const QString& text, DictationResultStyle style)
{
    m_result.show(text, text, resultStyleOf(style));
}

}  // namespace vesk
