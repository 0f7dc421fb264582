#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

namespace vesk {

class AudioLevelIndicator;
class TranscriptWindowView;

// The header row of a running or finished meeting: the session controls ("Stop"; the progress text and "Cancel";
// "Resume" and "End Meeting"), the title, the "Mic" and "System" meters while recording, the elapsed time and
// "Recent meetings". Its widgets stay; `refresh` shows and fills them, the meters follow the levels as they come.
class MeetingSessionHeader : public QWidget {
    Q_OBJECT
public:
    static const QString workingText;
    static constexpr int elapsedRefreshMilliseconds = 500;

    explicit MeetingSessionHeader(TranscriptWindowView& view, QWidget* parent = nullptr);

    void refresh();

    QPushButton* stopButton() const { return m_stop; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* resumeButton() const { return m_resume; }
    QPushButton* endButton() const { return m_end; }
    QLabel* processingText() const { return m_processingText; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* elapsedLabel() const { return m_elapsed; }
    AudioLevelIndicator* micMeter() const { return m_mic; }
    AudioLevelIndicator* systemMeter() const { return m_system; }

protected:
    bool event(QEvent* event) override;

private:
    void refreshLevels();

    TranscriptWindowView& m_view;
    QWidget* m_processing = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_resume = nullptr;
    QPushButton* m_end = nullptr;
    QLabel* m_processingText = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_elapsed = nullptr;
    AudioLevelIndicator* m_mic = nullptr;
    AudioLevelIndicator* m_system = nullptr;
    QTimer m_elapsedTimer;
};

}  // namespace vesk
