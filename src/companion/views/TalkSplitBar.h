#pragma once

#include <QWidget>

namespace vesk {

// The talk split as a bar: the recorder's share in blue, everybody else's in pink, a small gap between them.
class TalkSplitBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 6;
    static constexpr int gap = 2;
    // The recorder's segment is never narrower than this, so a silent recorder still shows.
    static constexpr int narrowestYouWidth = 4;
    static const QColor youColor;
    static const QColor themColor;

    struct Widths {
        double you = 0;
        double them = 0;  // nothing is drawn when it is not positive
        bool operator==(const Widths&) const = default;
    };
    static Widths widths(double available, int youPercent);

    explicit TalkSplitBar(QWidget* parent = nullptr);
    void setYouPercent(int percent);
    int youPercent() const { return m_youPercent; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_youPercent = 50;
};

}  // namespace vesk
