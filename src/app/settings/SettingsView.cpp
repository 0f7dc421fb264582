#include "app/settings/SettingsView.h"

#include "app/settings/AboutSettingsSection.h"
#include "app/settings/AccountSettingsSection.h"
#include "app/settings/AdvancedSettingsSection.h"
#include "app/settings/CalendarSettingsSection.h"
#include "app/settings/DictationSettingsSection.h"
#include "app/settings/GeneralSettingsSection.h"
#include "app/settings/MeetingCoachSettingsSection.h"
#include "widgets/PaneStyle.h"
#include "app/settings/SettingsSaveRow.h"
#include "app/settings/TranscriptionLanguageSettingsSection.h"
#include "app/settings/UsageSettingsSection.h"
#include "core/LinuxWording.h"
#include "dictation/DictationService.h"
#include "meeting/account/CalendarFeed.h"
#include "meeting/account/SessionAccount.h"
#include "meeting/session/TranscriptionSession.h"
#include "speech/SpeechEngines.h"
#include "speech/text/views/VocabularyCorrectionEditor.h"
#include "speech/text/views/VocabularySettingsSection.h"
#include "speech/views/WhisperModelSetupView.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;

constexpr int kStandaloneWidth = 440;
constexpr int kStandalonePadding = 16;
constexpr int kSectionSpacing = 18;

const QString kDictationFooter = QStringLiteral(
    "Tap the hotkey to start dictating in any text field \u2014 you can switch apps while speaking. Text is inserted "
    "where you started when possible; otherwise a panel appears and you can Copy when ready. Dictation runs up to 5 "
    "minutes per clip.");
const QString kAboutFooter = QStringLiteral(
    "If this build number or path does not change after rebuilding, quit the app with \u2318Q and run again from Xcode "
    "\u2014 do not rely on Stop alone.");
const QString kUsageHeader = QStringLiteral("Usage this month");
const QString kSaveRow = QStringLiteral("save");

// The appearance steps, strictly one after another; each is the session's or the dictation service's, and a
// step that fails reports through its owner while the next one runs. The task stops when the form is gone or
// hidden.
QCoro::Task<> runAppearance(QPointer<TranscriptionSession> session, QPointer<DictationService> dictation,
                            std::function<bool()> stillShown)
{
    if (!session || !stillShown())
        co_return;
    session->launchAtLogin().refreshLaunchAtLoginState();
    const QList<std::function<QCoro::Task<>()>> steps{
        [session] { return session->calendar().refreshMeetingRemindersState(); },
        [session] { return session->account().refreshUsage(); },
        [session] { return session->calendar().fetchCalendar(); },
        [dictation] { return dictation->refreshPermissions(); },
    };
    for (const std::function<QCoro::Task<>()>& step : steps) {
        if (!session || !dictation || !stillShown())
            co_return;
        QCoro::Task<> running = step();
        co_await std::move(running);
    }
}

}  // namespace

SettingsView::SettingsView(const SettingsServices& services, bool embedded, QWidget* parent)
    : QWidget(parent), m_services(services), m_embedded(embedded)
{
    Q_ASSERT(m_services.session && m_services.dictation);
    TranscriptionSession& session = *m_services.session;
    auto* outer = new QVBoxLayout(this);
    const int padding = m_embedded ? 0 : kStandalonePadding;
    outer->setContentsMargins(padding, padding, padding, padding);
    if (!m_embedded)
        setFixedWidth(kStandaloneWidth);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget(scroll);
    m_sections = new QVBoxLayout(page);
    m_sections->setSpacing(kSectionSpacing);
    scroll->setWidget(page);
    outer->addWidget(scroll);

    addSection(QStringLiteral("Account"), new AccountSettingsSection(session.account(), page));
    addSection(QStringLiteral("Calendar"), new CalendarSettingsSection(session.calendar(), page));
    TranscriptionLanguageSettingsSection::WarmUps warmUps{m_services.startLaunchWarmUp, m_services.preloadSpeakerModel};
    if (!warmUps.startLaunchWarmUp)
        warmUps.startLaunchWarmUp = [] { SpeechEngines::startLaunchWarmUp(); };
    if (!warmUps.preloadSpeakerModel)
        warmUps.preloadSpeakerModel = [] { SpeechEngines::startSpeakerModelPreload(); };
    m_language = new TranscriptionLanguageSettingsSection(std::move(warmUps), page);
    addSection(QStringLiteral("Transcription language"), m_language);
    // The on-device models the recognition needs, with their download, under the language they recognise.
    QWidget* languageRows = m_language->parentWidget();
    auto* models = new WhisperModelSetupView(session.whisperModelService(), languageRows);
    models->setObjectName(QStringLiteral("modelSetup"));
    languageRows->layout()->addWidget(models);
    addSection(QStringLiteral("Dictation"),
               new DictationSettingsSection(*m_services.dictation,
                                            {m_services.hotkeyUnavailableReason, m_services.switchOnAccessibility}, page),
               kDictationFooter);
    // The activity and vocabulary sections carry their own headers.
    if (QWidget* activity = m_services.activitySettings ? m_services.activitySettings() : nullptr) {
        activity->setObjectName(QStringLiteral("activity"));
        addSection(QString(), activity);
    }
    auto* vocabulary = new VocabularySettingsSection(m_services.vocabulary, page);
    vocabulary->setObjectName(QStringLiteral("vocabulary"));
    addSection(QString(), vocabulary);
    addSection(QStringLiteral("Meeting coach"), new MeetingCoachSettingsSection(page));
    addSection(QStringLiteral("General"), new GeneralSettingsSection(session, page));
    addSection(QStringLiteral("Advanced"), new AdvancedSettingsSection(session, page));
    QWidget* usage = addSection(kUsageHeader, new UsageSettingsSection(session.account(), page));
    const auto showUsage = [usage, account = &session.account()] { usage->setHidden(!account->usageSummaryText()); };
    showUsage();
    connect(&session.account(), &SessionAccount::usageSummaryChanged, usage, showUsage);
    auto* save = new SettingsSaveRow(session, page);
    save->setObjectName(kSaveRow);
    m_sections->addWidget(save);
    addSection(QStringLiteral("About this build"), new AboutSettingsSection(page), kAboutFooter);
    m_sections->addStretch(1);
}

SettingsView::~SettingsView() = default;

QWidget* SettingsView::addSection(const QString& header, QWidget* content, const QString& footer)
{
    QWidget* page = m_sections->parentWidget();
    if (header.isEmpty()) {
        m_sections->addWidget(content);
        return content;
    }
    auto* group = new QWidget(page);
    group->setObjectName(header);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 0);
    QLabel* title = PaneStyle::label(header, Text::headline, Tint::secondary, group);
    title->setObjectName(QStringLiteral("sectionHeader"));
    layout->addWidget(title);
    QFrame* frame = PaneStyle::groupCard(group);
    content->setParent(frame);
    frame->layout()->addWidget(content);
    layout->addWidget(frame);
    if (!footer.isEmpty()) {
        QLabel* note = PaneStyle::label(LinuxWording::apply(footer), Text::caption, Tint::secondary, group);
        note->setObjectName(QStringLiteral("sectionFooter"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    m_sections->addWidget(group);
    return group;
}

QWidget* SettingsView::section(const QString& name) const
{
    for (int i = 0; i < m_sections->count(); ++i) {
        QWidget* widget = m_sections->itemAt(i)->widget();
        if (widget && widget->objectName() == name)
            return widget;
    }
    return nullptr;
}

QStringList SettingsView::sectionOrder() const
{
    QStringList names;
    for (int i = 0; i < m_sections->count(); ++i)
        if (QWidget* widget = m_sections->itemAt(i)->widget())
            names.append(widget->objectName());
    return names;
}

void SettingsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    appear();
}

void SettingsView::hideEvent(QHideEvent* event)
{
    ++m_appearance;
    QWidget::hideEvent(event);
}

void SettingsView::appear()
{
    const QPointer<SettingsView> self(this);
    const QPointer<TranscriptionSession> session(m_services.session);
    const QPointer<DictationService> dictation(m_services.dictation);
    const quint64 appearance = m_appearance;
    const std::function<bool()> stillShown = [self, appearance] { return self && self->m_appearance == appearance; };
    runAppearance(session, dictation, stillShown);
}

}  // namespace vesk
