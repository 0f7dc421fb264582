#pragma once

#include <QString>
#include <QWidget>
#include <limits>
#include <optional>

namespace vesk {

// The take editor's player: the take's picture with a Play/Pause button and the file position, playing only
// between the trim start and the trim end.
class ScreenRecordingTrimPlayer : public QWidget {
    Q_OBJECT
public:
    explicit ScreenRecordingTrimPlayer(QWidget* parent = nullptr);
    ~ScreenRecordingTrimPlayer() override;

    using QWidget::update;
    // Called on every redraw of the editor: reloads only when the file differs, then applies the range.
    void update(const QString& fileURL, double trimStart, double trimEnd);
    // Stops and releases the player.
    void teardown();

    std::optional<QString> currentURL() const { return m_currentURL; }
    double trimStart() const { return m_trimStart; }
    double trimEnd() const { return m_trimEnd; }

private:
    std::optional<QString> m_currentURL;
    double m_trimStart = 0;
    double m_trimEnd = std::numeric_limits<double>::max();
};

}  // namespace vesk
