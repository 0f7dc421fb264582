#pragma once

#include "dictation/DictationPanels.h"

namespace vesk {

class DictationTypingNudgeController;
class DictationTypingNudgeMonitor;

// The service's typing nudge as this desktop's key-stream monitor and its panel.
class DictationNudgeControl final : public DictationTypingNudgeControl {
public:
    DictationNudgeControl(DictationTypingNudgeMonitor& monitor, DictationTypingNudgeController& panel);

    void start() override;
    void stop() override;
    void suppressForSession() override;

private:
    DictationTypingNudgeMonitor& m_monitor;
    DictationTypingNudgeController& m_panel;
};

}  // namespace vesk
