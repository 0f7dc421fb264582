#include "dictation/views/DictationResultPanelController.h"

#include "core/Async.h"
#include "widgets/DrawnSymbol.h"
#include "widgets/FloatingPanel.h"
#include "widgets/PaneStyle.h"
#include "widgets/TextBreaks.h"
#include "dictation/views/ResultPanelGeometry.h"
#include "dictation/views/TextStyle.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QWindow>

namespace vesk {

// The card window: dragging its background moves it. Moves are made by the card itself, not the window manager,
// so a drag never activates it.
class DictationResultPanelController::Card : public FloatingPanel {
public:
    Card() { setBackground(palette().color(QPalette::Window), cornerRadius); }

protected:
    // Follows the desktop's light or dark theme.
    void changeEvent(QEvent* event) override
    {
        FloatingPanel::changeEvent(event);
        if (event->type() == QEvent::PaletteChange)
            setBackground(palette().color(QPalette::Window), cornerRadius);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_grab = event->globalPosition().toPoint() - pos();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_grab && (event->buttons() & Qt::LeftButton))
            move(event->globalPosition().toPoint() - *m_grab);
    }
    void mouseReleaseEvent(QMouseEvent*) override { m_grab.reset(); }

private:
    std::optional<QPoint> m_grab;
};

namespace {

QFont cardFont()
{
    QFont font;
    font.setPixelSize(DictationResultPanelController::fontPixelSize);
    return font;
}

// A filled circle with a cross cut out of it, in the secondary text colour.
QIcon closeIcon(const QPalette& palette)
{
    return QIcon(drawnSymbol(ResultPanelGeometry::closeSize, [&](QPainter& painter) {
        const qreal size = ResultPanelGeometry::closeSize;
        painter.setBrush(palette.color(QPalette::PlaceholderText));
        painter.drawEllipse(QRectF(2, 2, size - 4, size - 4));
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setPen(QPen(Qt::black, 1.8, Qt::SolidLine, Qt::RoundCap));
        const qreal a = size * 0.35;
        const qreal b = size * 0.65;
        painter.drawLine(QPointF(a, a), QPointF(b, b));
        painter.drawLine(QPointF(a, b), QPointF(b, a));
    }));
}

// The height of the most whole lines, at most eight, that fit in `available`, so that no line shows cut in half.
int wholeLinesHeight(int available)
{
    int fitting = 0;
    for (int n = 1; n <= ResultPanelGeometry::maximumLines; ++n) {
        const int height = linesHeight(cardFont(), n);
        if (height > available)
            break;
        fitting = height;
    }
    return fitting;
}

QCoro::Task<> runCountdown(QPointer<DictationResultPanelController> owner, CancellationToken token)
{
    const bool expired = co_await sleepFor(DictationResultPanelController::dismissAfter, token);
    if (expired && owner && !token.isCancelled())
        owner->dismiss();
}

}  // namespace

DictationResultPanelController::DictationResultPanelController(QObject* parent) : QObject(parent)
{
    // The user moved on to one of this program's windows (the main window under the card, say): the card has
    // done its job and would only cover that window until its countdown ends.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        if (focused && isShown() && (!m_panel->windowHandle() || focused != m_panel->windowHandle()))
            dismiss();
    });
}

DictationResultPanelController::~DictationResultPanelController()
{
    delete m_panel.data();
}

void DictationResultPanelController::makePanel()
{
    if (m_panel)
        return;
    auto* card = new Card;
    m_label = new QLabel(card);
    m_label->setFont(cardFont());
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);

    m_primaryButton = new QPushButton(QStringLiteral("Copy"), card);
    m_primaryButton->setFocusPolicy(Qt::NoFocus);
    connect(m_primaryButton, &QPushButton::clicked, this, &DictationResultPanelController::primaryTapped);

    m_closeButton = new QToolButton(card);
    m_closeButton->setIcon(closeIcon(card->palette()));
    m_closeButton->setIconSize(QSize(ResultPanelGeometry::closeSize, ResultPanelGeometry::closeSize));
    m_closeButton->setAutoRaise(true);
    m_closeButton->setAccessibleName(QStringLiteral("Close"));
    m_closeButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    m_closeButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    connect(m_closeButton, &QToolButton::clicked, this, &DictationResultPanelController::closeTapped);

    m_note = new QLabel(card);
    m_note->setObjectName(QStringLiteral("resultNote"));
    m_note->setFont(cardFont());
    m_note->setWordWrap(true);
    m_note->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_note->setTextFormat(Qt::PlainText);
    PaneStyle::setTint(m_note, Tint::orange);
    m_note->hide();
    m_offerButton = new QPushButton(QString::fromLatin1(switchOnTitle), card);
    m_offerButton->setFocusPolicy(Qt::NoFocus);
    m_offerButton->hide();
    connect(m_offerButton, &QPushButton::clicked, this, &DictationResultPanelController::offerTapped);

    layoutPanel(QSize(ResultPanelStyleTraits::of(m_style).cardWidth, ResultPanelGeometry::minimumHeight));
    m_panel = card;
}

void DictationResultPanelController::show(const QString& text, const QString& preview, Style style)
{
    m_dismissTask.cancel();
    m_displayedText = text;
    m_style = style;
    makePanel();

    const ResultPanelStyleTraits traits = ResultPanelStyleTraits::of(style);
    const QString shown = traits.showsPreview ? preview : text;
    const QString wrapped = withBreaksInOverlongWords(shown, cardFont(), ResultPanelGeometry::textWidth(style));
    m_label->setText(wrapped);
    // A screen reader reads the text as dictated, without the breaks put in for the eye.
    m_label->setAccessibleName(shown);
    m_primaryButton->setText(traits.buttonTitle);
    m_primaryButton->show();
    m_closeButton->show();
    m_note->setText(traits.offersAccessibility ? m_offer.note : QString());
    m_note->setVisible(traits.offersAccessibility && !m_offer.note.isEmpty());
    m_offerButton->setEnabled(true);
    m_offerButton->setVisible(traits.offersAccessibility && m_offer.switchOn);

    fitToContent();
    positionNearPointer();
    m_panel->present();
    startCountdown();
}

void DictationResultPanelController::fitToContent()
{
    const QRectF box(0, 0, ResultPanelGeometry::textWidth(m_style), 1e6);
    const double textHeight = QFontMetricsF(cardFont()).boundingRect(box, Qt::TextWordWrap, m_label->text()).height();
    const int noteHeight = m_note->isVisibleTo(m_note->parentWidget())
                               ? m_note->heightForWidth(ResultPanelGeometry::textWidth(m_style))
                               : 0;
    layoutPanel(ResultPanelGeometry::cardSize(m_style, textHeight, noteHeight), noteHeight);
}

void DictationResultPanelController::layoutPanel(const QSize& size, int noteHeight)
{
    QWidget* card = m_label->parentWidget();
    card->setFixedSize(size);
    m_note->setGeometry(ResultPanelGeometry::noteFrame(size, noteHeight));
    QRect label = ResultPanelGeometry::labelFrame(size, noteHeight);
    // At most eight whole lines of text; the rest is cut (the button still copies all of it).
    label.setHeight(wholeLinesHeight(label.height()));
    m_label->setGeometry(label);
    m_closeButton->setGeometry(ResultPanelGeometry::closeButtonFrame(size));
    m_primaryButton->setGeometry(ResultPanelGeometry::primaryButtonFrame(size, m_style));
    m_offerButton->setGeometry(
        ResultPanelGeometry::secondaryButtonFrame(size, m_style, m_offerButton->sizeHint().width()));
}

void DictationResultPanelController::positionNearPointer()
{
    const QPoint pointer = QCursor::pos();
    QList<ResultPanelGeometry::Screen> screens;
    int primary = -1;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen == QGuiApplication::primaryScreen())
            primary = screens.size();
        screens.append({screen->geometry(), screen->availableGeometry()});
    }
    const auto area = ResultPanelGeometry::areaFor(pointer, screens, primary);
    m_panel->move(ResultPanelGeometry::placeNearPointer(pointer, m_panel->size(), area));
}

void DictationResultPanelController::primaryTapped()
{
    if (ResultPanelStyleTraits::of(m_style).copiesText)
        QGuiApplication::clipboard()->setText(m_displayedText, QClipboard::Clipboard);
    dismiss();
}

void DictationResultPanelController::offerTapped()
{
    if (!m_offer.switchOn || !m_offerButton->isEnabled())
        return;
    // The card stays while the desktop answers, and says afterwards how it went.
    m_dismissTask.cancel();
    m_offerButton->setEnabled(false);
    runSwitch(this, m_offer.switchOn);
}

QCoro::Task<> DictationResultPanelController::runSwitch(QPointer<DictationResultPanelController> owner,
                                                        std::function<QCoro::Task<bool>()> switchOn)
{
    QCoro::Task<bool> switching = switchOn();
    const bool switchedOn = co_await std::move(switching);
    if (owner)
        owner->showSwitchOutcome(switchedOn);
}

void DictationResultPanelController::showSwitchOutcome(bool switchedOn)
{
    // A newer card took the place of the one whose button was pressed: it has its own business.
    if (!isShown() || !ResultPanelStyleTraits::of(m_style).offersAccessibility || m_offerButton->isEnabled())
        return;
    m_note->setText(switchedOn ? m_offer.switchedOn : m_offer.refused);
    // Once on, there is nothing left to switch; refused, the user may try again.
    m_offerButton->setVisible(!switchedOn);
    m_offerButton->setEnabled(!switchedOn);
    fitToContent();
    startCountdown();
}

void DictationResultPanelController::closeTapped()
{
    dismiss();
}

void DictationResultPanelController::dismiss()
{
    m_dismissTask.cancel();
    if (m_panel)
        m_panel->withdraw();
}

bool DictationResultPanelController::isShown() const
{
    return m_panel && m_panel->isVisible();
}

void DictationResultPanelController::startCountdown()
{
    runCountdown(this, m_dismissTask.replace());
}

}  // namespace vesk
