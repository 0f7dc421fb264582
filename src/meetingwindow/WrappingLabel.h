#pragma once

#include <QLabel>

class QTextLayout;

namespace vesk {

// A plain-text label that wraps at word boundaries and, inside a word wider than the line (a long URL, a run of
// characters without a space), between any two characters. A QLabel only breaks at spaces, so such a word makes it
// as wide as the word and pushes its whole column past the window's edge. With a line limit, the last line shown
// ends in an ellipsis when text is left over.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(const QString& text = {}, QWidget* parent = nullptr);

    // 0: no limit.
    void setMaximumLines(int lines);
    int maximumLines() const { return m_maximumLines; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the text out in lines of `width`; returns the height of the lines shown.
    double layOut(QTextLayout& layout, double width) const;
    int shownLines(const QTextLayout& layout) const;
    QString layoutText() const;
    int frameWidth() const;
    int frameHeight() const;

    int m_maximumLines = 0;
};

}  // namespace vesk
