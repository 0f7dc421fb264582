#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vesk {

class TranscriptWindowView;
class TranscriptionSession;

// The bar under a meeting: "Copy Transcript", the caller's button ("Discard", "Done" or "Close"), then "Sync again
// anyway" after a sync and the sync button. Kept in step with the session by `refresh`.
class SyncBar : public QWidget {
    Q_OBJECT
public:
    explicit SyncBar(TranscriptWindowView& view, QWidget* parent = nullptr);

    // The caller's button: its title follows `title` at every refresh; none hides it.
    void setBarButton(std::function<QString()> title, std::function<void()> action);
    void refresh();
    // Whether the caller's button may act on what the session shows.
    static bool barButtonEnabled(const TranscriptionSession& session);

    QPushButton* copyButton() const { return m_copy; }
    QPushButton* barButton() const { return m_barButton; }
    QPushButton* syncAgainButton() const { return m_syncAgain; }
    QPushButton* syncButton() const { return m_sync; }
    // Why the sync button is disabled; hidden while it is not.
    QLabel* syncReason() const { return m_syncReason; }
    // The sync button's label (the button shows it beside its spinner).
    QString syncTitle() const;

private:
    TranscriptWindowView& m_view;
    QPushButton* m_copy = nullptr;
    QPushButton* m_barButton = nullptr;
    QPushButton* m_syncAgain = nullptr;
    QPushButton* m_sync = nullptr;
    QProgressBar* m_syncSpinner = nullptr;
    QLabel* m_syncLabel = nullptr;
    QLabel* m_syncReason = nullptr;
    std::function<QString()> m_barTitle;
    std::function<void()> m_barAction;
};

}  // namespace vesk
