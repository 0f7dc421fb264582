#pragma once

#include "companion/views/MeetingPrepEditorView.h"
#include "meetingwindow/MeetingWindowContent.h"
#include "service/VeskCalendarRecords.h"

#include <QDateTime>
#include <QPointer>
#include <QStackedWidget>
#include <optional>

class QVBoxLayout;

namespace vesk {

class MeetingSessionHeader;
class MeetingTranscriptPane;
class TranscriptWindowView;
struct MeetingHistoryItem;

// The five contents of the meeting window, one page each; the shown page is rebuilt from the session's state.
class TranscriptWindowPages : public QStackedWidget {
    Q_OBJECT
public:
    static constexpr int maximumContentWidth = 720;
    static constexpr qsizetype maximumUpcomingRows = 6;

    explicit TranscriptWindowPages(TranscriptWindowView& view, QWidget* parent = nullptr);

    void show(MeetingContentMode mode);
    MeetingContentMode shownMode() const { return m_shown; }
    QWidget* page(MeetingContentMode mode) const;
    MeetingTranscriptPane& meetingPane() const { return *m_meetingPane; }
    // The header of the meeting content; null while another content shows.
    MeetingSessionHeader* sessionHeader() const;
    // The prep editor; null while another content shows.
    MeetingPrepEditorView* prepEditor() const { return m_prepEditor; }

    // The time beside an upcoming meeting: "Now" while it runs, else its start in the short date and time form.
    static QString upcomingTimeText(const QDateTime& start, const QString& endText, const QDateTime& now);
    static QString readinessText(int readiness);
    // The back button of the recent-meetings list.
    static QString backButtonTitle(bool hasMeetingToReturnTo);

private:
    void buildStartScreen();
    void buildMeeting();
    void buildRecentMeetings();
    void buildSavedMeeting();
    void buildPrepEditor();
    QWidget* upcomingRow(const VeskCalendarEvent& event);
    QWidget* historyCard(const MeetingHistoryItem& item);
    void addHistoryCards(QVBoxLayout* layout);
    void addHistoryNotice(QVBoxLayout* layout);
    void addMeetingPane(QVBoxLayout* layout);
    // The meeting and saved-meeting contents stay while they are shown; this refreshes them in place.
    void refreshPaneContent();

    TranscriptWindowView& m_view;
    MeetingContentMode m_shown = MeetingContentMode::startScreen;
    QList<QVBoxLayout*> m_layouts;  // one per mode, in the order of the enumeration
    MeetingTranscriptPane* m_meetingPane = nullptr;
    QPointer<MeetingSessionHeader> m_sessionHeader;
    QPointer<MeetingPrepEditorView> m_prepEditor;
    bool m_built = false;
};

}  // namespace vesk
