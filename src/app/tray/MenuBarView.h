#pragma once

#include "app/tray/MenuBarServices.h"
#include "core/Cancellation.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace vesk {

class SessionChangeWatcher;
class TranscriptionSession;

// The popover's content: a compact control panel over the meeting session. It keeps no state of its own; every
// change the session publishes rebuilds it, and each action goes to the session's services. Built afresh each time
// the popover opens.
class MenuBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 300;
    static constexpr int rowSpacing = 12;
    static constexpr int tileSpacing = 8;
    static constexpr int calendarRefreshTicks = 30;

    // `closePopover` closes the popover holding the view before the main window opens.
    MenuBarView(TranscriptionSession& session, const MenuBarServices& services, std::function<void()> closePopover,
                QWidget* parent = nullptr);
    ~MenuBarView() override;

    // Closes the popover, then brings the main window forward at `section` (none: as it was).
    void openMainWindow(const std::optional<QString>& section);

    QToolButton* meetingTile() const { return m_meetingTile; }
    QToolButton* noteTile() const { return m_noteTile; }
    QToolButton* todayTile() const { return m_todayTile; }
    QToolButton* taskTile() const { return m_taskTile; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void addHeader(QVBoxLayout* column);
    void addSignIn(QVBoxLayout* column);
    void addCalendarMeeting(QVBoxLayout* column);
    void addTiles(QVBoxLayout* column);
    void addMeetingBox(QVBoxLayout* column);
    void addNotices(QVBoxLayout* column);
    void addAudioLevels(QVBoxLayout* column);
    void meetingButtonAction();
    void tick();
    std::optional<qint64> remainingSeconds() const;

    TranscriptionSession& m_session;
    MenuBarServices m_services;
    std::function<void()> m_closePopover;
    SessionChangeWatcher* m_watcher = nullptr;
    QWidget* m_content = nullptr;
    QPointer<QToolButton> m_meetingTile;
    QPointer<QToolButton> m_noteTile;
    QPointer<QToolButton> m_todayTile;
    QPointer<QToolButton> m_taskTile;
    QPointer<QLabel> m_elapsed;
    int m_ticks = 0;
    CancellationToken m_tickToken;
};

}  // namespace vesk
