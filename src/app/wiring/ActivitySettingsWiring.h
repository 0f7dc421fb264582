#pragma once

#include <QCoroTask>
#include <QWidget>
#include <functional>

namespace vesk {

class ActivityTrackingService;
class TranscriptionSession;

// The activity settings of the running program. The settings form and the main window's activity pane each make
// a section through this; every section shows the one tracking service and follows the session's sign-in.
// `switchOnAccessibility` switches the desktop's accessibility support on, as dictation does.
namespace ActivitySettingsWiring {

QWidget* makeSection(ActivityTrackingService& activity, TranscriptionSession& session,
                     std::function<QCoro::Task<bool>()> switchOnAccessibility);
std::function<QWidget*()> sectionMaker(ActivityTrackingService& activity, TranscriptionSession& session,
                                       std::function<QCoro::Task<bool>()> switchOnAccessibility);

}  // namespace ActivitySettingsWiring

}  // namespace vesk
