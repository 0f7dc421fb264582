#pragma once

#include "core/ReplaceableTask.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>

class QVariantAnimation;

namespace vesk {

class FloatingPanel;
class MeetingPrepReadinessSource;
class ToastNotificationView;
struct NotificationRequest;

// The toast: a card at the top right of the primary screen, above other windows, never taking the focus, that
// announces a meeting about to begin with the state of its preparation and offers "Start Recording" and "Add
// Prep" or "Open Prep". It closes 12 s after it was shown (fading out), on its close button or after either
// action. One toast at a time: a new one replaces the one on screen and starts its 12 s anew. One instance lives
// for the whole process.
class ToastNotificationController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds shownFor{12};
    static constexpr std::chrono::milliseconds fadeInDuration{220};
    static constexpr std::chrono::milliseconds fadeOutDuration{180};

    // The two application notifications a toast's buttons post.
    enum class Action { startRecording, openMeetingPrep };

    static ToastNotificationController& shared();

    explicit ToastNotificationController(QObject* parent = nullptr);
    ~ToastNotificationController() override;

    // Where reminders delivered as toasts read the sheet's readiness; no sheets until it is set. Borrowed.
    void setReadinessSource(const MeetingPrepReadinessSource& source) { m_readiness = &source; }

    // Shows a toast, replacing the one on screen; `readiness` (0 for no sheet, 1 or 2) picks "Add Prep" or
    // "Open Prep".
    void show(const QString& title, const QString& body, const QString& meetingTitle, const QString& meetingStart,
              const QString& eventKey, int readiness);
    // A meeting reminder due while the program is in front, shown as a toast rather than on the desktop.
    void showMeetingReminder(const NotificationRequest& notification);
    // Hides the toast at once and cancels its automatic dismissal.
    void dismiss();
    // Posts the action's application notification with the meeting's title, start and event key, then dismisses.
    void postAction(const QString& meetingTitle, const QString& meetingStart, const QString& eventKey, Action action);

    bool isShown() const;
    // The 12 s are over and the toast is fading out.
    bool isFadingOut() const { return m_fadingOut; }
    // Absent until the first toast.
    FloatingPanel* panel() const;
    ToastNotificationView* view() const;

private:
    void makePanel();
    void placeOnPrimaryScreen();
    void fadeTo(qreal opacity, std::chrono::milliseconds duration);
    void startFadeOut();
    static QCoro::Task<> runDismissal(QPointer<ToastNotificationController> self, CancellationToken token);

    QPointer<FloatingPanel> m_panel;
    QPointer<ToastNotificationView> m_view;
    QPointer<QVariantAnimation> m_fade;
    const MeetingPrepReadinessSource* m_readiness;
    // The toast on screen's own dismissal: 12 s, then the fade-out and its end. A new toast or a dismissal
    // cancels it, so the end of an old toast's fade never hides the next one.
    ReplaceableTask m_dismissTask;
    bool m_fadingOut = false;
};

}  // namespace vesk
