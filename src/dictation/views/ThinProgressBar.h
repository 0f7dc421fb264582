#pragma once

#include <QWidget>

namespace vesk {

// A flat determinate bar from 0 to 1; values above 1 show full.
class ThinProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ThinProgressBar(QWidget* parent = nullptr);

    double value() const { return m_value; }
    void setValue(double value);
    // The filled share of the bar, 0…1.
    double shownFraction() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0.0;
};

}  // namespace vesk
