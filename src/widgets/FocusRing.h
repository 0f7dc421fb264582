#pragma once

#include <QWidget>

namespace vesk {

// The keyboard-focus ring of a control whose look is drawn by the program (a flat tile, a borderless icon button, a
// style-sheet card) rather than by the desktop style, which would draw its own: a rounded outline in the palette's
// highlight colour, painted over the control while it has the focus that the keyboard moved there (Tab, Backtab, a
// shortcut), and not after a click, as desktop styles do.
class FocusRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 2;
    static constexpr int radius = 6;

    // Gives `control` a ring, owned by the control. The control takes focus from Tab and clicks if it did not.
    static FocusRing* attach(QWidget* control);

    bool isShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit FocusRing(QWidget* control);

    bool m_pointerFocus = false;  // the focus came, or stayed, with a click
};

}  // namespace vesk
