#include "dictation/views/DictationListeningIndicatorController.h"

#include "core/Async.h"
#include "widgets/BusySpinner.h"
#include "dictation/views/DictationListeningWaveformView.h"
#include "widgets/FloatingPanel.h"
#include "dictation/views/ListeningIndicatorLayout.h"
#include "dictation/views/ThinProgressBar.h"
#include "dictation/views/TranscribingProgress.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>

namespace vesk {

// The pill window: a click anywhere on it goes to the controller.
class DictationListeningIndicatorController::Pill : public FloatingPanel {
public:
    explicit Pill(DictationListeningIndicatorController* owner) : m_owner(owner) {}

    void setCornerRadius(int radius)
    {
        QColor background(Qt::black);
        background.setAlphaF(backgroundAlpha);
        setBackground(background, radius);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_owner)
            m_owner->handlePanelClick();
    }

private:
    QPointer<DictationListeningIndicatorController> m_owner;
};

namespace {

QFont pillFont()
{
    QFont font;
    font.setPixelSize(DictationListeningIndicatorController::fontPixelSize);
    font.setWeight(QFont::Medium);
    return font;
}

QCoro::Task<> runProgressTimer(QPointer<DictationListeningIndicatorController> owner, CancellationToken token,
                               std::function<void()> step)
{
    // The await stays out of the loop's condition (the await rule, core/Async.h).
    for (;;) {
        const bool ticked = co_await sleepFor(TranscribingProgress::tick, token);
        if (!ticked || !owner || token.isCancelled())
            co_return;
        step();
    }
}

}  // namespace

DictationListeningIndicatorController::DictationListeningIndicatorController(QObject* parent) : QObject(parent) {}

DictationListeningIndicatorController::~DictationListeningIndicatorController()
{
    delete m_panel.data();
}

void DictationListeningIndicatorController::makePanel()
{
    if (m_panel)
        return;
    auto* pill = new Pill(this);
    m_spinner = new BusySpinner(pill);
    m_spinner->hide();
    m_progressBar = new ThinProgressBar(pill);
    m_progressBar->hide();
    m_waveform = new DictationListeningWaveformView(pill);
    m_waveform->hide();
    m_label = new QLabel(ListeningIndicatorLayout::text(Mode::listening, m_hotkeyName), pill);
    m_label->setFont(pillFont());
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(palette);
    m_label->setTextInteractionFlags(Qt::NoTextInteraction);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    pill->resize(120, 36);
    m_panel = pill;
}

void DictationListeningIndicatorController::show(Mode mode)
{
    makePanel();
    m_progressTimer.cancel();
    m_transcribingProgress = 0.0;
    m_currentMode = mode;

    const QString text = ListeningIndicatorLayout::text(mode, m_hotkeyName);
    m_label->setText(text);
    m_waveform->reset();
    const ListeningIndicatorLayout layout
        = ListeningIndicatorLayout::forMode(mode, QFontMetricsF(pillFont()).horizontalAdvance(text));
    using Element = ListeningIndicatorLayout::Element;
    m_spinner->setVisible(layout.visibleElement == Element::spinner);
    if (layout.visibleElement == Element::spinner)
        m_spinner->start();
    else
        m_spinner->stop();
    m_waveform->setVisible(layout.visibleElement == Element::waveform);
    m_progressBar->setVisible(layout.visibleElement == Element::progressBar);

    static_cast<Pill*>(m_panel.data())->setCornerRadius(layout.cornerRadius);
    m_panel->setFixedSize(layout.size);
    m_label->setGeometry(layout.label);
    m_spinner->setGeometry(layout.spinner);
    m_waveform->setGeometry(layout.waveform);
    m_progressBar->setGeometry(layout.progressBar);

    if (mode == Mode::transcribing) {
        m_transcribingProgress = TranscribingProgress::initial;
        m_progressBar->setValue(m_transcribingProgress);
        startProgressTimer();
    }
    place();
    m_panel->present();
}

void DictationListeningIndicatorController::hide()
{
    m_progressTimer.cancel();
    m_transcribingProgress = 0.0;
    if (m_waveform)
        m_waveform->reset();
    if (m_spinner)
        m_spinner->stop();
    m_currentMode.reset();
    if (m_panel)
        m_panel->withdraw();
}

void DictationListeningIndicatorController::handlePanelClick()
{
    if (m_currentMode == Mode::listening && m_onFinishListening)
        m_onFinishListening();
}

void DictationListeningIndicatorController::setHotkeyName(const QString& name)
{
    if (name == m_hotkeyName)
        return;
    m_hotkeyName = name;
    // A pill that is listening now names the new key at once, sized for it.
    if (m_currentMode == Mode::listening)
        show(Mode::listening);
}

void DictationListeningIndicatorController::startProgressTimer()
{
    runProgressTimer(this, m_progressTimer.replace(), [this] { advanceProgress(); });
}

void DictationListeningIndicatorController::advanceProgress()
{
    if (!m_progressBar)
        return;
    m_transcribingProgress = TranscribingProgress::advance(m_transcribingProgress);
    m_progressBar->setValue(m_transcribingProgress);
}

void DictationListeningIndicatorController::place()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    m_panel->move(ListeningIndicatorLayout::origin(screen->availableGeometry(), m_panel->size()));
}

}  // namespace vesk
