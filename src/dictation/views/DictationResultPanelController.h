#pragma once

#include "widgets/FloatingPanel.h"
#include "core/ReplaceableTask.h"
#include "dictation/views/ResultPanelStyle.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>

class QLabel;
class QPushButton;
class QToolButton;

namespace vesk {


// The small card beside the pointer that shows a dictated text the service could not type (with a button to copy
// it) or one of the service's messages (with a button to dismiss it). It has a close button, can be dragged by
// its background and removes itself 20 s after it was last shown. One instance lives for the whole process.
class DictationResultPanelController : public QObject {
    Q_OBJECT
public:
    using Style = ResultPanelStyle;

    static constexpr std::chrono::seconds dismissAfter{20};
    static constexpr int fontPixelSize = 13;
    static constexpr int cornerRadius = 10;

    explicit DictationResultPanelController(QObject* parent = nullptr);
    ~DictationResultPanelController() override;

    // `text` is what the button copies and what a transcript or warning card shows; `preview` is shown by a
    // preview card only. Replaces the content, size and place of a card already shown and restarts its countdown.
    void show(const QString& text, const QString& preview, Style style);
    // Cancels the countdown and withdraws the card (kept for the next show).
    void dismiss();
    void primaryTapped();
    void closeTapped();

    bool isShown() const;
    QString displayedText() const { return m_displayedText; }
    Style style() const { return m_style; }

    // Absent until the first show.
    FloatingPanel* panel() const { return m_panel; }
    QLabel* label() const { return m_label; }
    QPushButton* primaryButton() const { return m_primaryButton; }
    QToolButton* closeButton() const { return m_closeButton; }

private:
    class Card;

    void makePanel();
    void layoutPanel(const QSize& size);
    void positionNearPointer();
    void startCountdown();

    QPointer<FloatingPanel> m_panel;
    QLabel* m_label = nullptr;
    QPushButton* m_primaryButton = nullptr;
    QToolButton* m_closeButton = nullptr;
    QString m_displayedText;
    Style m_style = Style::transcript;
    ReplaceableTask m_dismissTask;  // the pending automatic dismissal
};

}  // namespace vesk
