#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace vesk {

// A small spinning arc for "working, no measurable progress". Not drawn while stopped.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    static constexpr int frameMilliseconds = 80;
    static constexpr int segments = 12;

    explicit BusySpinner(QWidget* parent = nullptr);

    void start();
    void stop();
    bool isAnimating() const;
    // The segments' colour: white, for the dark pills it was first drawn on; a light pane sets its text's.
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer = nullptr;
    int m_frame = 0;
    QColor m_color = Qt::white;
};

}  // namespace vesk
