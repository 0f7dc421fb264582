#pragma once

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>

namespace vesk {

class DictationService;
class TranscriptionSession;
class VocabularyReapplier;

// What the settings form reads and calls beyond the session: the dictation service with what this desktop says
// of its hotkey and accessibility, the warm-ups behind the speaker-labels switch, and the sections other parts of
// the program own. `session` and `dictation` are required; an empty function does nothing (or reads as "works").
struct SettingsServices {
    TranscriptionSession* session = nullptr;
    DictationService* dictation = nullptr;
    // Empty while the dictation hotkey can be heard on this desktop; otherwise the sentence why not.
    std::function<QString()> hotkeyUnavailableReason;
    // Switches the desktop's accessibility support on; true when the desktop accepted.
    std::function<QCoro::Task<bool>()> switchOnAccessibility;
    // Turning speaker labels on: the launch warm-up (at most once per process, the meeting model's prewarm while
    // the dictation model is missing), then the speaker model's preload when it is installed. Empty: the speech
    // engines' own.
    std::function<void()> startLaunchWarmUp;
    std::function<void()> preloadSpeakerModel;
    // The activity-tracking section; none leaves its place empty.
    std::function<QWidget*()> activitySettings;
    // Corrects the shown transcript again after a vocabulary change; none while nothing shows one.
    VocabularyReapplier* vocabulary = nullptr;
};

}  // namespace vesk
