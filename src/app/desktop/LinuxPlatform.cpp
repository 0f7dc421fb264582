#include "app/desktop/LinuxPlatform.h"

#include "config/Keychain.h"
#include "platform/linux/AtspiAccessibilityService.h"
#include "platform/linux/PulseAudioConnection.h"
#include "widgets/FloatingPanel.h"

namespace vesk {

// The audio system and the sound player share the process's one PulseAudio connection.
LinuxPlatform::LinuxPlatform()
    : m_audio(PulseAudioConnection::shared()),
      m_sounds(PulseAudioConnection::shared()),
      m_applications(m_windows, AtspiAccessibilityService::instance())
{
    FloatingPanel::setDesktopWindows(&m_windows);
    Keychain::useStore(&m_secrets);
}

LinuxPlatform::~LinuxPlatform()
{
    Keychain::useStore(nullptr);
    FloatingPanel::setDesktopWindows(nullptr);
}

AccessibilityService& LinuxPlatform::accessibility()
{
    return AtspiAccessibilityService::instance();
}

}  // namespace vesk
