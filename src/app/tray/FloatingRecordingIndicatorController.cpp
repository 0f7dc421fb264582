#include "app/tray/FloatingRecordingIndicatorController.h"

#include "app/tray/FloatingRecordingIndicatorView.h"
#include "meeting/session/TranscriptionSession.h"

#include <QGuiApplication>
#include <QScreen>

namespace vesk {

FloatingRecordingIndicatorController::FloatingRecordingIndicatorController(QObject* parent) : QObject(parent) {}

FloatingRecordingIndicatorController::~FloatingRecordingIndicatorController()
{
    delete m_panel.data();
}

FloatingRecordingIndicatorController& FloatingRecordingIndicatorController::shared()
{
    static auto* instance = new FloatingRecordingIndicatorController(qApp);
    return *instance;
}

QPoint FloatingRecordingIndicatorController::defaultOrigin(const QRect& availableArea, const QSize& panelSize)
{
    return {availableArea.x() + availableArea.width() - panelSize.width() - defaultInset,
            availableArea.y() + defaultInset};
}

void FloatingRecordingIndicatorController::makePanel()
{
    QPointer<FloatingRecordingIndicatorController> self(this);
    m_panel = new FloatingRecordingIndicatorView([self] {
        if (self)
            self->handleTap();
    });
    // Every move of a shown capsule, the user's drag above all, is where it comes back next time.
    connect(m_panel, &FloatingRecordingIndicatorView::moved, this, [this](QPoint origin) {
        if (m_panel && m_panel->isVisible())
            m_savedOrigin = origin;
    });
}

void FloatingRecordingIndicatorController::show(TranscriptionSession* session)
{
    m_boundSession = session;
    if (!m_panel)
        makePanel();
    m_panel->bind(session);
    if (m_savedOrigin) {
        m_panel->move(*m_savedOrigin);
    } else if (!m_placed) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            m_panel->move(defaultOrigin(screen->availableGeometry(), m_panel->size()));
    }
    m_placed = true;
    m_panel->present();
}

void FloatingRecordingIndicatorController::hide()
{
    m_boundSession.clear();
    if (!m_panel)
        return;
    m_panel->bind(nullptr);
    if (m_panel->isVisible())
        m_savedOrigin = m_panel->pos();
    m_panel->withdraw();
}

bool FloatingRecordingIndicatorController::isShown() const
{
    return m_panel && m_panel->isVisible();
}

void FloatingRecordingIndicatorController::handleTap()
{
    if (openTranscript)
        openTranscript();
}

}  // namespace vesk
