#pragma once

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QVideoSink;

namespace vesk {

// The take editor's player: the take's picture with a Play/Pause button and the position in the file, playing
// with sound only between the trim start and the trim end. Reaching the trim end or the file's end pauses and
// goes back to the trim start, ready to play the range again. Plays through Qt Multimedia.
class ScreenRecordingTrimPlayer : public QWidget {
    Q_OBJECT
public:
    static const QString playTitle;
    static const QString pauseTitle;
    // The range is never shorter than this, in seconds.
    static constexpr double shortestRange = 0.1;
    // Play pressed this close to the trim end, in seconds, starts again from the trim start.
    static constexpr double replayMargin = 0.05;
    // How often the position is checked against the trim end while playing, and against the range while paused.
    static constexpr std::chrono::milliseconds positionCheckInterval{250};

    explicit ScreenRecordingTrimPlayer(QWidget* parent = nullptr);
    ~ScreenRecordingTrimPlayer() override;

    using QWidget::update;
    // Called on every redraw of the editor: reloads only when the file differs, then applies the range.
    void update(const QString& fileURL, double trimStart, double trimEnd);
    // Stops and releases the player.
    void teardown();

    // Replaces whatever is loaded; paused at the trim start.
    void load(const QString& fileURL);
    // Sets the range (clamped: start at least 0, at least `shortestRange` long) and keeps the position inside.
    void setTrim(double start, double end);
    // The button's action: pauses, or plays from the position (from the trim start when outside the range).
    void togglePlay();

    std::optional<QString> currentURL() const { return m_currentURL; }
    double trimStart() const { return m_trimStart; }
    double trimEnd() const { return m_trimEnd; }
    bool isPlaying() const;
    // The position in the file in seconds; not a number without a player.
    double positionSeconds() const;
    QString buttonTitle() const;
    QString timeText() const;
    // The picture shown last; empty before the first frame.
    QImage picture() const { return m_picture; }

    // The clamped range for `start` and `end`.
    static std::pair<double, double> clampedRange(double start, double end);
    // "%d:%02d" of whole seconds: minutes unpadded and unwrapped; negative or not finite reads 0:00.
    static QString formatTime(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void seek(double seconds);
    void keepInsideRange();
    void keepPausedInsideRange();
    void updateTimeLabel();
    void stopAtTrimEnd();
    void handlePlayedToEnd();
    void placeControls();

    std::optional<QString> m_currentURL;
    double m_trimStart = 0;
    double m_trimEnd = std::numeric_limits<double>::max();
    std::unique_ptr<QMediaPlayer> m_player;
    QAudioOutput* m_audio = nullptr;
    QVideoSink* m_sink = nullptr;
    QTimer m_positionCheck;
    QImage m_picture;
    QPushButton* m_button = nullptr;
    QLabel* m_time = nullptr;
};

}  // namespace vesk
