#pragma once

#include "widgets/FloatingPanel.h"
#include "core/ReplaceableTask.h"
#include "dictation/views/ResultPanelStyle.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <functional>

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

    // What a card of the style `transcriptAccessibilityOff` says above its text, and what its second button does:
    // switch the desktop's accessibility on (true when the desktop accepted). The note then says how it went.
    struct AccessibilityOffer {
        QString note;
        QString switchedOn;
        QString refused;
        std::function<QCoro::Task<bool>()> switchOn;
    };
    static constexpr auto switchOnTitle = "Switch On Accessibility";

    static constexpr std::chrono::seconds dismissAfter{20};
    static constexpr int fontPixelSize = 13;
    static constexpr int cornerRadius = 10;

    explicit DictationResultPanelController(QObject* parent = nullptr);
    ~DictationResultPanelController() override;

    // `text` is what the button copies and what a transcript or warning card shows; `preview` is shown by a
    // preview card only. Replaces the content, size and place of a card already shown and restarts its countdown.
    void show(const QString& text, const QString& preview, Style style);
    // Set once, before the first card that needs it.
    void setAccessibilityOffer(AccessibilityOffer offer) { m_offer = std::move(offer); }
    // Cancels the countdown and withdraws the card (kept for the next show).
    void dismiss();
    void primaryTapped();
    void closeTapped();
    // The second button of a card whose text could not be typed: switches accessibility on, then says how it went.
    void offerTapped();

    bool isShown() const;
    QString displayedText() const { return m_displayedText; }
    Style style() const { return m_style; }

    // Absent until the first show.
    FloatingPanel* panel() const { return m_panel; }
    QLabel* label() const { return m_label; }
    QPushButton* primaryButton() const { return m_primaryButton; }
    QToolButton* closeButton() const { return m_closeButton; }
    QLabel* note() const { return m_note; }
    QPushButton* offerButton() const { return m_offerButton; }

private:
    class Card;

    void makePanel();
    // Sizes the card to its text and note (when shown) and lays its parts out.
    void fitToContent();
    void layoutPanel(const QSize& size, int noteHeight = 0);
    void showSwitchOutcome(bool switchedOn);
    static QCoro::Task<> runSwitch(QPointer<DictationResultPanelController> owner,
                                   std::function<QCoro::Task<bool>()> switchOn);
    void positionNearPointer();
    void startCountdown();

    QPointer<FloatingPanel> m_panel;
    QLabel* m_label = nullptr;
    QPushButton* m_primaryButton = nullptr;
    QToolButton* m_closeButton = nullptr;
    QLabel* m_note = nullptr;
    QPushButton* m_offerButton = nullptr;
    AccessibilityOffer m_offer;
    QString m_displayedText;
    Style m_style = Style::transcript;
    ReplaceableTask m_dismissTask;  // the pending automatic dismissal
};

}  // namespace vesk
