#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace vesk {

// The card of a toast: the program's icon, a title in semibold, a body of at most three lines, a close button
// and a row of up to two buttons. It only draws and reports clicks; its controller decides what they do. A click
// outside the buttons does nothing.
class ToastNotificationView : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 320;
    static constexpr int padding = 12;
    static constexpr int rowSpacing = 10;
    static constexpr int headerSpacing = 10;
    static constexpr int lineSpacing = 4;
    static constexpr int buttonSpacing = 8;
    static constexpr int iconSize = 28;
    static constexpr int iconCornerRadius = 6;
    static constexpr int titlePixelSize = 13;
    static constexpr int bodyPixelSize = 12;
    static constexpr int bodyMaximumLines = 3;
    static constexpr int closeSymbolSize = 11;

    struct Content {
        QString title;
        QString bodyText;
        std::optional<QString> primaryActionTitle;
        std::optional<QString> secondaryActionTitle;
    };

    explicit ToastNotificationView(const Content& content, QWidget* parent = nullptr);

    const Content& content() const { return m_content; }
    // The body as shown: cut to three lines, the last ending in an ellipsis when text was left out.
    QString shownBodyText() const;
    // True when the program has an icon of its own; otherwise a four-pointed star stands in for it.
    bool showsApplicationIcon() const { return m_showsApplicationIcon; }

    QLabel* titleLabel() const { return m_title; }
    QLabel* bodyLabel() const { return m_body; }
    QToolButton* closeButton() const { return m_close; }
    // Absent when the content names no such button.
    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* secondaryButton() const { return m_secondary; }

    // `text` laid out in `font` at `width`, cut to `lines` lines.
    static QString cutToLines(const QString& text, const QFont& font, int width, int lines);

signals:
    void primaryActionTriggered();
    void secondaryActionTriggered();
    void dismissRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Content m_content;
    bool m_showsApplicationIcon = false;
    QLabel* m_title = nullptr;
    QLabel* m_body = nullptr;
    QToolButton* m_close = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_secondary = nullptr;
};

}  // namespace vesk
