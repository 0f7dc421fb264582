#include "app/wiring/ActivitySettingsWiring.h"

#include "activity/views/AccessibilitySwitch.h"
#include "activity/views/ActivitySettingsSection.h"
#include "activity/views/ActivitySignIn.h"
#include "meeting/session/TranscriptionSession.h"

#include <QPointer>

namespace vesk {

namespace {

// The session's sign-in as a section reads it; owned by its section, so it never outlives what it tells.
class SessionSignIn final : public ActivitySignIn {
public:
    explicit SessionSignIn(TranscriptionSession& session) : m_session(&session)
    {
        connect(&session.account(), &SessionAccount::isSignedInChanged, this, &ActivitySignIn::changed);
    }
    bool isSignedIn() const override { return m_session && m_session->account().isSignedIn(); }

private:
    QPointer<TranscriptionSession> m_session;
};

// The dictation's switch, as the activity settings ask for it.
class DictationAccessibilitySwitch final : public AccessibilitySwitch {
public:
    explicit DictationAccessibilitySwitch(std::function<QCoro::Task<bool>()> switchOn) : m_switchOn(std::move(switchOn)) {}
    QCoro::Task<bool> switchOn() override { return m_switchOn(); }

private:
    std::function<QCoro::Task<bool>()> m_switchOn;
};

}  // namespace

QWidget* ActivitySettingsWiring::makeSection(ActivityTrackingService& activity, TranscriptionSession& session,
                                             std::function<QCoro::Task<bool>()> switchOnAccessibility)
{
    auto* signIn = new SessionSignIn(session);
    auto* accessibility =
        switchOnAccessibility ? new DictationAccessibilitySwitch(std::move(switchOnAccessibility)) : nullptr;
    auto* section = new ActivitySettingsSection(activity, *signIn, accessibility);
    signIn->setParent(section);
    if (accessibility)
        accessibility->setParent(section);
    return section;
}

std::function<QWidget*()> ActivitySettingsWiring::sectionMaker(ActivityTrackingService& activity,
                                                               TranscriptionSession& session,
                                                               std::function<QCoro::Task<bool>()> switchOnAccessibility)
{
    return [&activity, &session, switchOnAccessibility]() -> QWidget* {
        return makeSection(activity, session, switchOnAccessibility);
    };
}

}  // namespace vesk
