#include "dictation/desktop/DictationTypingNudgeController.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace vesk {

namespace {

constexpr QSize kPanelSize{360, 88};
constexpr int kBottomMargin = 48;
constexpr int kCornerRadius = 14;
const QRect kLabelFrame{14, 14, 332, 34};
const QRect kDictateFrame{14, 54, 110, 24};
const QRect kDismissFrame{132, 54, 72, 24};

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

void DictationTypingNudgeController::configurePanel(const QString& hotkeyDisplayName)
{
    if (m_panel) {
        m_label->setText(labelText(hotkeyDisplayName));
        return;
    }
    auto* panel = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                                           | Qt::WindowDoesNotAcceptFocus);
    panel->setObjectName(QStringLiteral("DictationTypingNudgePanel"));
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setFixedSize(kPanelSize);
    panel->setStyleSheet(QStringLiteral("#DictationTypingNudgePanel { background: rgba(0, 0, 0, 199); border-radius: %1px; }"
                                        "QLabel { color: white; font-size: 12pt; font-weight: 500; }")
                             .arg(kCornerRadius));
    m_label = new QLabel(labelText(hotkeyDisplayName), panel);
    m_label->setGeometry(kLabelFrame);
    m_label->setWordWrap(true);
    auto* dictate = new QPushButton(QStringLiteral("Start dictating"), panel);
    dictate->setGeometry(kDictateFrame);
    dictate->setFocusPolicy(Qt::NoFocus);
    QObject::connect(dictate, &QPushButton::clicked, panel, [this] { dictateTapped(); });
    auto* dismiss = new QPushButton(QStringLiteral("Not now"), panel);
    dismiss->setGeometry(kDismissFrame);
    dismiss->setFocusPolicy(Qt::NoFocus);
    QObject::connect(dismiss, &QPushButton::clicked, panel, [this] { dismissTapped(); });
    m_panel = panel;
}

void DictationTypingNudgeController::show(const QString& hotkeyDisplayName, std::function<void()> onDictate,
                                          std::function<void()> onDismiss)
{
    m_onDictate = std::move(onDictate);
    m_onDismiss = std::move(onDismiss);
    configurePanel(hotkeyDisplayName);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect visible = screen->availableGeometry();
        m_panel->move(visible.center().x() - kPanelSize.width() / 2, visible.bottom() - kBottomMargin - kPanelSize.height());
    }
    m_panel->show();
    m_panel->raise();
}

void DictationTypingNudgeController::hidePanel()
{
    if (m_panel)
        m_panel->hide();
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
