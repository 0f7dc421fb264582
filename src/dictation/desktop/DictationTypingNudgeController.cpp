#include "dictation/desktop/DictationTypingNudgeController.h"

#include "dictation/views/DictationTypingNudgePanel.h"

#include <QGuiApplication>
#include <QScreen>

namespace vesk {

namespace {

constexpr int kBottomMargin = 48;

}  // namespace

DictationTypingNudgeController& DictationTypingNudgeController::shared()
{
    static DictationTypingNudgeController controller;
    return controller;
}

DictationTypingNudgeController::~DictationTypingNudgeController()
{
    delete m_panel.data();
}

QString DictationTypingNudgeController::labelText(const QString& hotkeyDisplayName)
{
    return QStringLiteral("Try dictating instead of typing — tap ") + hotkeyDisplayName
        + QStringLiteral(" to start and finish.");
}

QWidget* DictationTypingNudgeController::panel() const
{
    return m_panel;
}

void DictationTypingNudgeController::configurePanel(const QString& hotkeyDisplayName)
{
    if (!m_panel) {
        m_panel = new DictationTypingNudgePanel;
        QObject::connect(m_panel, &DictationTypingNudgePanel::dictateClicked, m_panel, [this] { dictateTapped(); });
        QObject::connect(m_panel, &DictationTypingNudgePanel::dismissClicked, m_panel, [this] { dismissTapped(); });
    }
    m_panel->setText(labelText(hotkeyDisplayName));
}

void DictationTypingNudgeController::show(const QString& hotkeyDisplayName, std::function<void()> onDictate,
                                          std::function<void()> onDismiss)
{
    m_onDictate = std::move(onDictate);
    m_onDismiss = std::move(onDismiss);
    configurePanel(hotkeyDisplayName);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect visible = screen->availableGeometry();
        m_panel->move(visible.center().x() - m_panel->width() / 2, visible.bottom() - kBottomMargin - m_panel->height());
    }
    m_panel->present();
}

void DictationTypingNudgeController::hidePanel()
{
    if (m_panel)
        m_panel->withdraw();
}

bool DictationTypingNudgeController::isShowing() const
{
    return m_panel && m_panel->isVisible();
}

void DictationTypingNudgeController::dictateTapped()
{
    hidePanel();
    auto onDictate = std::exchange(m_onDictate, {});
    m_onDismiss = {};
    if (onDictate)
        onDictate();
}

void DictationTypingNudgeController::dismissTapped()
{
    hidePanel();
    auto onDismiss = std::exchange(m_onDismiss, {});
    m_onDictate = {};
    if (onDismiss)
        onDismiss();
}

}  // namespace vesk
