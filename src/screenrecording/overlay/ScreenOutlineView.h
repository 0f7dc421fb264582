#pragma once

#include <QWidget>

namespace vesk {

// The red frame drawn around the recorded display.
class ScreenOutlineView : public QWidget {
    Q_OBJECT
public:
    explicit ScreenOutlineView(int borderWidth, QWidget* parent = nullptr);

    int borderWidth() const { return m_borderWidth; }
    static QColor colour();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_borderWidth;
};

}  // namespace vesk
