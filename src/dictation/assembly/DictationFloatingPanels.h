#pragma once

#include "dictation/DictationPanels.h"

namespace vesk {

class DictationListeningIndicatorController;
class DictationResultPanelController;

// The service's panels as the floating pill and card of this desktop: indicator modes, microphone levels while
// listening, the click that finishes listening and the result card's styles.
class DictationFloatingPanels final : public DictationPanels {
public:
    DictationFloatingPanels(DictationListeningIndicatorController& indicator, DictationResultPanelController& result);

    void showIndicator(DictationIndicatorMode mode) override;
    void hideIndicator() override;
    void updateIndicatorLevel(float level) override;
    void setOnFinishListening(std::function<void()> callback) override;
    void showResult(const QString& text, DictationResultStyle style) override;

private:
    DictationListeningIndicatorController& m_indicator;
    DictationResultPanelController& m_result;
};

}  // namespace vesk
