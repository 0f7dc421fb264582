#include "app/wiring/ScreenRecordingWiring.h"

#include "app/front/AppWindows.h"
#include "app/mainwindow/MainWindowServices.h"
#include "app/tray/MenuBarViewRules.h"
#include "core/AppNotificationCenter.h"
#include "screenrecording/overlay/ScreenRecordingOverlayController.h"
#include "screenrecording/views/ScreenRecordingView.h"
#include "service/VeskRecorderAPI.h"

namespace vesk {

namespace {

ScreenRecordingState::Phase publishedPhase(ScreenRecordingPhase::Case kind)
{
    using Published = ScreenRecordingState::Phase;
    using Case = ScreenRecordingPhase::Case;
    switch (kind) {
    case Case::permissionRequired: return Published::permissionRequired;
    case Case::uploading: return Published::uploading;
    case Case::done: return Published::done;
    case Case::failed: return Published::failed;
    case Case::idle: return Published::idle;
    case Case::preparing: return Published::preparing;
    case Case::recording: return Published::recording;
    case Case::paused: return Published::paused;
    case Case::transcribing: return Published::transcribing;
    case Case::trimming: return Published::trimming;
    }
    return Published::idle;
}

std::unique_ptr<ScreenRecordingOverlay> makeOverlay()
{
    if (ScreenRecordingOverlayController::unavailableReason().isEmpty())
        return std::make_unique<ScreenRecordingOverlayController>();
    return std::make_unique<NullScreenRecordingOverlay>();
}

}  // namespace

ScreenRecordingWiring::ScreenRecordingWiring(WindowOpener& opener, MainWindowNavigation& navigation,
                                             AudioSystem& audio, MediaFileProbe& probe, TakeAudioDecoder& decoder,
                                             TakeTrimmer& trimmer)
    : m_recorder(audio, probe),
      m_transcripts(decoder),
      m_overlay(makeOverlay()),
      m_session(ScreenRecordingPlatform{&m_recorder, &probe, &m_clicks, m_overlay.get(), &VeskRecorderAPI::shared(),
                                        &m_transcripts, &trimmer})
{
    // A warning brings the section forward whether or not there is a tray or its popover ever opened.
    connect(&m_session, &ScreenRecordingSession::focusRequested, this,
            [] { AppNotificationCenter::shared().postOpenScreenRecordingEditor(); });
    connect(&AppNotificationCenter::shared(), &AppNotificationCenter::veskOpenScreenRecordingEditor, this,
            [open = AppWindows::mainWindowOpener(opener, navigation)] {
                open(QString::fromLatin1(MenuBarViewRules::screenRecordingSection));
            });
    connect(&m_session, &ScreenRecordingSession::phaseChanged, this, &ScreenRecordingWiring::publish);
    connect(&m_session, &ScreenRecordingSession::draftsChanged, this, &ScreenRecordingWiring::publish);
    publish();
    m_session.preparePermissions();
}

void ScreenRecordingWiring::publish()
{
    m_state.setPhase(publishedPhase(m_session.phase().kind()));
    m_state.setDraftCount(int(m_session.drafts().size()));
}

void ScreenRecordingWiring::attach(MainWindowServices& services)
{
    services.screenRecording = &m_state;
}

QWidget* ScreenRecordingWiring::makePage()
{
    return new ScreenRecordingView(m_session);
}

}  // namespace vesk
