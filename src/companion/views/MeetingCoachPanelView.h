#pragma once

#include "companion/MeetingCoachRecap.h"

#include <QWidget>
#include <chrono>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class BusySpinner;
class TalkSplitBar;

// The after-meeting review beside the transcript: the talk split, summary, takeaways, next steps, a tip and where
// the review came from, with "Copy" (the review as plain text) and "Refresh" (asks for a new review). It keeps no
// state of its own: its host hands it the review, whether one is being written (and how long a model's may take),
// why there is none and whether there is a transcript, and starts the new review when it asks.
class MeetingCoachPanelView : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumPanelWidth = 240;
    static constexpr int idealPanelWidth = 300;
    static constexpr int maximumPanelWidth = 360;
    static constexpr auto runningHint = "End the meeting or tap Refresh to generate a review from the transcript.";
    static constexpr auto endedHint = "Tap Refresh to generate a review from the transcript.";

    explicit MeetingCoachPanelView(QWidget* parent = nullptr);

    void setRecap(const std::optional<MeetingCoachRecap>& recap);
    void setGenerating(bool generating);
    // While a model on this computer writes the review: the longest the exchange may take, said under the
    // progress row; none for a review written by rules, which takes a moment.
    void setModelWait(std::optional<std::chrono::seconds> longestWait);
    void setHasTranscript(bool hasTranscript);
    // Why the last request ended without a review, said above the hint; empty for none.
    void setNoReviewReason(const QString& reason);
    // The meeting still runs: the hint offers ending it; once it has ended only Refresh is left to offer.
    void setMeetingRunning(bool running);
    const std::optional<MeetingCoachRecap>& recap() const { return m_recap; }

    // The line that says which generator wrote the review, in this system's words.
    static QString sourceText(MeetingCoachRecap::Source source);
    // The same for a review: a rule-based review standing in for a chosen model's says why in a few words.
    static QString sourceText(const MeetingCoachRecap& recap);
    // The line under the progress row while a model on this computer writes the review, in whole minutes.
    static QString modelWaitText(std::chrono::seconds longestWait);

    QToolButton* copyButton() const { return m_copy; }
    QToolButton* refreshButton() const { return m_refresh; }

    QSize sizeHint() const override;

signals:
    void refreshRequested();

private:
    void copyReview() const;
    void rebuildReview();
    void refreshStates();
    QWidget* buildReview(const MeetingCoachRecap& recap);

    std::optional<MeetingCoachRecap> m_recap;
    bool m_generating = false;
    std::optional<std::chrono::seconds> m_modelWait;
    bool m_hasTranscript = false;
    bool m_meetingRunning = true;
    QString m_noReviewReason;

    QToolButton* m_copy = nullptr;
    QToolButton* m_refresh = nullptr;
    QWidget* m_progressRow = nullptr;
    BusySpinner* m_spinner = nullptr;
    QLabel* m_modelWaitLabel = nullptr;
    QLabel* m_noReviewReasonLabel = nullptr;
    QLabel* m_hint = nullptr;
    QVBoxLayout* m_reviewSlot = nullptr;
    QWidget* m_review = nullptr;
};

}  // namespace vesk
