#pragma once

#include "config/ScreenRecordingQuality.h"
#include "platform/ScreenCaptureRecorder.h"
#include "screenrecording/ScreenRecordingDraft.h"
#include "screenrecording/ScreenRecordingPhase.h"

#include <QList>
#include <QLocale>
#include <QString>
#include <optional>

// What the screen-recording page shows, worked out from the session's values without any widget: the texts of
// times, sizes and progress, the choice of display, the preview's key and the limits of the trim range.
namespace vesk::ScreenRecordingPageRules {

// The shortest range the trim editor keeps, in seconds.
inline constexpr double shortestTrim = 0.1;

// "%02d:%02d" of whole seconds, minutes not capped (6000 s read 100:00).
QString elapsedText(int seconds);
// A saved take's length: its seconds truncated toward zero, as elapsedText.
QString takeLengthText(double seconds);
// A trim position: one decimal and "s".
QString trimPositionText(double seconds);
// The whole percent of an upload fraction (0.999 reads 99%).
QString percentText(double fraction);
QString qualityLabel(ScreenRecordingQuality quality);
QString qualityDescription(ScreenRecordingQuality quality);
// "<name> (<width>×<height>)", the name "Display <id>" when the desktop gives none.
QString displayLabel(const CaptureDisplay& display);
// "<length> · <created, abbreviated date and short time>".
QString draftDetailText(const ScreenRecordingDraft& draft, const QLocale& locale = QLocale());

// Only in `idle` and `failed` are the setup card and its live preview shown; a failure while a take is open (its
// upload refused or failed) keeps the take's editor instead, with the reason in it.
bool isSetupState(const ScreenRecordingPhase& phase, bool hasOpenTake = false);
// Whether the page shows the open take's editor: while trimming, and after a failure that left the take open.
bool editsTake(const ScreenRecordingPhase& phase, bool hasOpenTake);
// The selected display when it is listed, else the first one, else none.
std::optional<CaptureDisplay> chosenDisplay(const QList<CaptureDisplay>& displays, std::optional<quint32> selected);
// The display ID the picker and the preview key read: the selection, else the first display's, else 0.
quint32 pickedDisplayID(const QList<CaptureDisplay>& displays, std::optional<quint32> selected);
// "s-d-c": the setup state, the picked display ID, whether the camera is wanted. A change restarts the preview.
QString previewKey(bool setupState, quint32 displayID, bool wantsCamera);

// The range the editor is given, from the session's stored values.
struct TrimValues {
    double start = 0.0;
    double end = shortestTrim;
    double length = shortestTrim;
    bool operator==(const TrimValues&) const = default;
};
TrimValues trimValues(double duration, double trimStart, double trimEnd);
// What the start slider writes for a proposed value, against the stored end.
double clampedTrimStart(double proposed, double storedEnd);
// What the end slider writes for a proposed value, against the stored start and the editor's length.
double clampedTrimEnd(double proposed, double storedStart, double length);

}  // namespace vesk::ScreenRecordingPageRules
