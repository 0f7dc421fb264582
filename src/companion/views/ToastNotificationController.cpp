#include "companion/views/ToastNotificationController.h"

#include "companion/MeetingPrepReadinessSource.h"
#include "companion/views/ToastNotificationView.h"
#include "companion/views/ToastPlacement.h"
#include "core/AppNotificationCenter.h"
#include "core/Async.h"
#include "widgets/FloatingPanel.h"
#include "platform/NotificationService.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vesk {

namespace {

// The panel's size before its first card is measured.
constexpr QSize initialPanelSize{320, 120};

QString startRecordingTitle()
{
    return QStringLiteral("Start Recording");
}

QString prepActionTitle(int readiness)
{
    return readiness == 0 ? QStringLiteral("Add Prep") : QStringLiteral("Open Prep");
}

// A text value of the user info; none when the key is missing or holds something else.
std::optional<QString> userInfoText(const QVariantMap& userInfo, const char* key)
{
    const QVariant value = userInfo.value(QLatin1String(key));
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// The toast's window: transparent, so the card draws its own rounded shape.
class ToastPanel final : public FloatingPanel {
public:
    ToastPanel()
    {
        setBackground(Qt::transparent, 0);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        resize(initialPanelSize);
        move(0, 0);
    }
};

}  // namespace

ToastNotificationController& ToastNotificationController::shared()
{
    static auto* instance = new ToastNotificationController(qApp);
    return *instance;
}

ToastNotificationController::ToastNotificationController(QObject* parent)
    : QObject(parent), m_readiness(&MeetingPrepReadinessSource::none())
{
}

ToastNotificationController::~ToastNotificationController()
{
    delete m_panel.data();
}

void ToastNotificationController::show(const QString& title, const QString& body, const QString& meetingTitle,
                                       const QString& meetingStart, const QString& eventKey, int readiness)
{
    m_dismissTask.cancel();
    m_fadingOut = false;
    makePanel();

    const ToastNotificationView::Content content{title, body, startRecordingTitle(), prepActionTitle(readiness)};
    auto* view = new ToastNotificationView(content, m_panel);
    connect(view, &ToastNotificationView::primaryActionTriggered, this, [this, meetingTitle, meetingStart, eventKey] {
        postAction(meetingTitle, meetingStart, eventKey, Action::startRecording);
    });
    connect(view, &ToastNotificationView::secondaryActionTriggered, this, [this, meetingTitle, meetingStart, eventKey] {
        postAction(meetingTitle, meetingStart, eventKey, Action::openMeetingPrep);
    });
    connect(view, &ToastNotificationView::dismissRequested, this, &ToastNotificationController::dismiss);
    if (m_view)
        delete m_view.data();
    m_view = view;
    m_panel->layout()->addWidget(view);
    // A card joining a panel on screen would show only on the next turn of the event loop: the panel would be
    // measured without it, placed for that, and then grow to the right past the screen's edge.
    view->show();
    m_panel->adjustSize();

    placeOnPrimaryScreen();
    m_panel->setWindowOpacity(0);
    m_panel->present();
    fadeTo(1, fadeInDuration);
    runDismissal(this, m_dismissTask.replace());
}

void ToastNotificationController::showMeetingReminder(const NotificationRequest& notification)
{
    const QVariantMap& info = notification.userInfo;
    const QString meetingTitle = userInfoText(info, AppNotificationCenter::meetingTitleKey).value_or(notification.body);
    const QString meetingStart = userInfoText(info, AppNotificationCenter::meetingStartKey).value_or(QString());
    const QString eventKey = userInfoText(info, AppNotificationCenter::eventKeyKey)
                                 .value_or(meetingStart + QLatin1Char('|') + meetingTitle.trimmed());
    show(notification.title, notification.body, meetingTitle, meetingStart, eventKey,
         m_readiness->readinessOrNone(eventKey));
}

void ToastNotificationController::dismiss()
{
    m_dismissTask.cancel();
    m_fadingOut = false;
    if (!m_panel)
        return;
    if (m_fade)
        m_fade->stop();
    m_panel->withdraw();
    m_panel->setWindowOpacity(1);
}

void ToastNotificationController::postAction(const QString& meetingTitle, const QString& meetingStart,
                                             const QString& eventKey, Action action)
{
    const QVariantMap info{{QLatin1String(AppNotificationCenter::meetingTitleKey), meetingTitle},
                           {QLatin1String(AppNotificationCenter::meetingStartKey), meetingStart},
                           {QLatin1String(AppNotificationCenter::eventKeyKey), eventKey}};
    // Hidden first: an observer may open a window that should not sit under the toast.
    dismiss();
    if (action == Action::startRecording)
        AppNotificationCenter::shared().postStartRecordingFromNotification(info);
    else
        AppNotificationCenter::shared().postOpenMeetingPrep(info);
}

bool ToastNotificationController::isShown() const
{
    return m_panel && m_panel->isVisible();
}

FloatingPanel* ToastNotificationController::panel() const
{
    return m_panel;
}

ToastNotificationView* ToastNotificationController::view() const
{
    return m_view;
}

void ToastNotificationController::makePanel()
{
    if (!m_panel)
        m_panel = new ToastPanel;
}

void ToastNotificationController::placeOnPrimaryScreen()
{
    // Without a screen the toast keeps its previous place.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        m_panel->move(ToastPlacement::origin(screen->availableGeometry(), m_panel->size()));
}

void ToastNotificationController::fadeTo(qreal opacity, std::chrono::milliseconds duration)
{
    if (m_fade)
        m_fade->stop();
    auto* fade = new QVariantAnimation(m_panel);
    fade->setStartValue(m_panel->windowOpacity());
    fade->setEndValue(opacity);
    fade->setDuration(static_cast<int>(duration.count()));
    connect(fade, &QVariantAnimation::valueChanged, m_panel, [panel = m_panel](const QVariant& value) {
        if (panel)
            panel->setWindowOpacity(value.toReal());
    });
    m_fade = fade;
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ToastNotificationController::startFadeOut()
{
    m_fadingOut = true;
    if (m_panel)
        fadeTo(0, fadeOutDuration);
}

QCoro::Task<> ToastNotificationController::runDismissal(QPointer<ToastNotificationController> self,
                                                        CancellationToken token)
{
    auto shownWait = sleepFor(shownFor, token);
    const bool shownToTheEnd = co_await shownWait;
    if (!shownToTheEnd || !self || token.isCancelled())
        co_return;
    if (!self->m_panel) {
        self->dismiss();
        co_return;
    }
    self->startFadeOut();
    // The fade's end belongs to this toast: the token is the one a new toast or a dismissal cancels.
    auto fadeWait = sleepFor(fadeOutDuration, token);
    const bool faded = co_await fadeWait;
    if (faded && self && !token.isCancelled())
        self->dismiss();
}

}  // namespace vesk
