#pragma once

#include "meetingwindow/StatusBanners.h"

#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class MeetingCoachPanelView;
class MeetingDetailsBlock;
class MeetingPrepLiveStrip;
class SyncBar;
class TranscriptListView;
class TranscriptWindowView;

// The meeting pane under the header of a running, finished or saved meeting, top to bottom: the status banners,
// the meeting details, the live prep strip (running and finished meetings), the retry-transcription banner, the transcript list with its copy button and the coach
// panel beside it, the usage
// warning, the sync status with its "Open in Vesk" link, and the sync bar. Its widgets stay while the meeting is
// shown; `refresh` updates them in place from the session, so a growing transcript only adds rows.
class MeetingTranscriptPane : public QWidget {
    Q_OBJECT
public:
    // The transcript keeps at least this height under the banners. Above it every banner stands whole; only in a
    // window too small for both do the last banners scroll within their strip.
    static constexpr int minimumTranscriptHeight = 160;

    explicit MeetingTranscriptPane(TranscriptWindowView& view, QWidget* parent = nullptr);

    void refresh();
    // The pane has come on screen: a focus Qt put into one of its text fields (or none at all) goes to the
    // transcript, so that Return and Escape reach the session controls until the user clicks into a field.
    void settleFocus();
    // Only the banners: they change every second during a recording, the transcript does not.
    void rebuildBanners();

    TranscriptListView& transcriptList() const { return *m_list; }
    SyncBar& syncBar() const { return *m_syncBar; }
    MeetingDetailsBlock& detailsBlock() const { return *m_details; }
    // The strip of the meeting's preparation sheet; hidden when the window finds no sheet for the meeting.
    MeetingPrepLiveStrip& prepStrip() const { return *m_prepStrip; }
    bool showsPrepStrip() const;
    void refreshPrepStrip();
    QWidget* retryBanner() const { return m_retryBanner; }
    QScrollArea* bannerStrip() const { return m_bannerStrip; }
    QLabel* usageWarning() const { return m_usage; }
    QLabel* syncStatusText() const { return m_syncStatus; }
    QPushButton* openRecordLink() const { return m_openRecord; }
    QToolButton* copyButton() const { return m_copy; }
    MeetingCoachPanelView& coachPanel() const { return *m_coach; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitBannerStrip();
    void addBanners(const QList<StatusBanner>& banners);
    QWidget* buildRetryBanner();
    QWidget* buildTranscriptArea();
    QWidget* buildCoachPanel();
    void refreshTranscript();
    void refreshCoach();
    void refreshSync();
    void onSegmentTapped(int segmentIndex);
    void onBackgroundTapped();

    TranscriptWindowView& m_view;
    QVBoxLayout* m_banners = nullptr;
    QScrollArea* m_bannerStrip = nullptr;
    std::optional<QList<StatusBanner>> m_shownBanners;  // what the banner rows show, to rebuild only on a change
    MeetingDetailsBlock* m_details = nullptr;
    QWidget* m_prepStripRow = nullptr;
    MeetingPrepLiveStrip* m_prepStrip = nullptr;
    QWidget* m_retryBanner = nullptr;
    QLabel* m_retryText = nullptr;
    TranscriptListView* m_list = nullptr;
    // The saved meeting whose transcript the list shows, once it has shown it; none for the current meeting.
    std::optional<QString> m_listedMeeting;
    // The transcript's revision the list shows, so that a new line compares only the rows it changed.
    std::optional<quint64> m_listedRevision;
    QToolButton* m_copy = nullptr;
    QWidget* m_coachBeside = nullptr;
    MeetingCoachPanelView* m_coach = nullptr;
    QLabel* m_usage = nullptr;
    QWidget* m_syncStatusRow = nullptr;
    QLabel* m_syncStatus = nullptr;
    QPushButton* m_openRecord = nullptr;
    SyncBar* m_syncBar = nullptr;
};

}  // namespace vesk
