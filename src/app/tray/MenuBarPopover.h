#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace vesk {

// The popup that the tray item opens: a frameless window that closes when the user clicks elsewhere. Its content is
// replaced on every opening.
class MenuBarPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 320;
    static constexpr int minimumHeight = 200;
    // Gap between the tray icon and the popover.
    static constexpr int iconGap = 4;

    explicit MenuBarPopover(QWidget* parent = nullptr);

    // Replaces the content, sizes the window to it (at least 320 × 200) and shows it beside `iconGeometry`, or
    // near the pointer when the tray reports no geometry (StatusNotifierItem hosts report none). Whenever the
    // content grows or shrinks later, the window follows it and is placed again, so it never reaches past the
    // screen's available area.
    void open(QWidget* content, const QRect& iconGeometry);
    QWidget* content() const { return m_content; }

    // The size for content of `fitting` size.
    static QSize popoverSize(const QSize& fitting);
    // Where a popover of `size` goes: centred under the icon when the icon is in the screen's upper half, else
    // centred above it; beside the pointer without an icon geometry; always inside `available`.
    static QPoint popoverOrigin(const QRect& iconGeometry, const QSize& size, const QRect& available,
                                const QPoint& pointer);

signals:
    void closed();

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Sizes the window to its content within the available area of its screen and places it there.
    void fitToContent();

    QPointer<QWidget> m_content;
    QRect m_iconGeometry;
    QPoint m_pointer;
};

}  // namespace vesk
