#pragma once

#include "app/tray/MenuBarServices.h"

#include <QPointer>
#include <memory>

namespace vesk {

class DictationMeetingSession;
class DictationService;
class TranscriptionSession;

// The tray's launch hand-offs as the running program makes them: the speech engines' warm-up and model loads, the
// session's installed-model check and background start, and the session handed to hotkey dictation. It holds the
// session weakly: one that has gone checks and starts nothing.
class ApplicationLaunch final : public MenuBarLaunch {
public:
    ApplicationLaunch(TranscriptionSession& session, DictationService& dictation,
                      std::shared_ptr<DictationMeetingSession> dictationSession);

    bool isDictationModelInstalled() const override;
    bool smallModelServesMeetings() const override;
    QCoro::Task<> warmUpAtLaunch() override;
    void scheduleMeetingModelPrewarm() override;
    void startBackgroundMeetingModelLoad() override;
    QCoro::Task<> refreshInstalledModels() override;
    void startBackgroundServices() override;
    void attachToDictation() override;

private:
    QPointer<TranscriptionSession> m_session;
    DictationService& m_dictation;
    std::shared_ptr<DictationMeetingSession> m_dictationSession;
};

}  // namespace vesk
