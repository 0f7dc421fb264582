#pragma once

#include "app/tray/MenuBarServices.h"
#include "core/Cancellation.h"

#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace vesk {

class AudioLevelIndicator;
class TranscriptionSession;

// The popover's content: a compact control panel over the meeting session. It keeps no state of its own: its rows
// are built once, each follows the session signals of what it shows and updates in place (an open menu, a field
// being typed in stay as they are), and each action goes to the port that serves it. Built afresh each time the
// popover opens.
class MenuBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 300;
    static constexpr int rowSpacing = 12;
    static constexpr int tileSpacing = 8;
    static constexpr int tilesPerRow = 2;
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
    // Each row is built once and then kept in step by its update.
    void addHeader(QVBoxLayout* column);
    void addSignIn(QVBoxLayout* column);
    void addCalendarMeeting(QVBoxLayout* column);
    void addTiles(QVBoxLayout* column);
    void addMeetingBox(QVBoxLayout* column);
    void addNotices(QVBoxLayout* column);
    void addAudioLevels(QVBoxLayout* column);
    void addModelSetup(QVBoxLayout* column);
    void updateSignIn();
    void updateCalendarMeeting();
    void updateTiles();
    void updateMeetingBox();
    void updateNotices();
    void updateAudioLevels();
    void updateModelSetup();
    // The task form beside the column: made when the session asks for it, removed when it no longer does.
    void updateTaskCard();
    // The popover follows its content's size as rows appear and go.
    void fitSize();
    void meetingButtonAction();
    void tick();
    std::optional<qint64> remainingSeconds() const;

    TranscriptionSession& m_session;
    MenuBarServices m_services;
    std::function<void()> m_closePopover;
    QHBoxLayout* m_outer = nullptr;
    QWidget* m_signIn = nullptr;
    QWidget* m_calendarMeeting = nullptr;
    QLabel* m_calendarLine = nullptr;
    QPushButton* m_joinLink = nullptr;
    std::optional<QUrl> m_joinURL;
    QPointer<QToolButton> m_meetingTile;
    QPointer<QToolButton> m_noteTile;
    QPointer<QToolButton> m_todayTile;
    QPointer<QToolButton> m_taskTile;
    QWidget* m_meetingBox = nullptr;
    QLabel* m_meetingTitle = nullptr;
    QPointer<QLabel> m_elapsed;
    QLabel* m_backlog = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_calendarNotice = nullptr;
    QLabel* m_usage = nullptr;
    QLabel* m_usageWarning = nullptr;
    QWidget* m_audioLevels = nullptr;
    AudioLevelIndicator* m_micLevel = nullptr;
    AudioLevelIndicator* m_systemLevel = nullptr;
    QWidget* m_modelSetup = nullptr;
    QPointer<QWidget> m_taskCard;
    bool m_fitPending = false;
    int m_ticks = 0;
    CancellationToken m_tickToken;
};

}  // namespace vesk
