#pragma once

#include <QWidget>
#include <functional>

namespace vesk {

class ActivityTrackingService;
class DictationAssembly;
class TranscriptionSession;

// The activity settings of the running program. The settings form and the main window's activity pane each make
// a section through this; every section shows the one tracking service, follows the session's sign-in, and
// switches the desktop's accessibility on the way dictation does.
namespace ActivitySettingsWiring {

std::function<QWidget*()> sectionMaker(ActivityTrackingService& activity, TranscriptionSession& session,
                                       DictationAssembly& dictation);

}  // namespace ActivitySettingsWiring

}  // namespace vesk
