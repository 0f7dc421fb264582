#include "meetingwindow/TranscriptWindowView.h"

#include "config/AppSettings.h"
#include "meeting/account/CalendarFeed.h"
#include "meeting/session/TranscriptionSession.h"
#include "meeting/account/UpcomingMeetings.h"
#include "meetingwindow/MeetingPaneKeys.h"
#include "meetingwindow/MeetingTranscriptPane.h"
#include "meetingwindow/TranscriptWindowPages.h"
#include "speech/text/VocabularyCorrector.h"
#include "speech/text/views/VocabularyCorrectionEditor.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {
const QString discardTitle = QStringLiteral("Discard this meeting?");
const QString discardText =
    QStringLiteral("The transcript will be deleted, with the meeting's recordings and its entry in Recent meetings.");
const QString discardConfirmTitle = QStringLiteral("Delete Transcript");
}  // namespace

TranscriptWindowView::TranscriptWindowView(TranscriptionSession& session, MeetingWindowServices& services,
                                           bool embedded, QString noneClientTag, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_services(services)
    , m_embedded(embedded)
    , m_noneClientTag(std::move(noneClientTag))
    , m_recordingActive(isRecordingActive(session.status()))
{
    setMinimumSize(minimumWidth, minimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new TranscriptWindowPages(*this);
    layout->addWidget(m_pages);
    new MeetingPaneKeys(*this, session);

    using S = TranscriptionSession;
    for (auto signal : {&S::statusChanged, &S::viewingHistoryMeetingIDChanged})
        connect(&session, signal, this, &TranscriptWindowView::refresh);
    connect(&session.namingEdit(), &SpeakerNamingEdit::editingThemSpeakerIndexChanged, this,
            &TranscriptWindowView::refresh);
    for (auto signal : {&CalendarFeed::upcomingMeetingsChanged, &CalendarFeed::calendarConnectionChanged,
                        &CalendarFeed::notKnownYetLineChanged})
        connect(&session.calendar(), signal, this, &TranscriptWindowView::refresh);
    connect(&session.taskDraft(), &TaskDraft::clientsChanged, this, &TranscriptWindowView::refresh);
    connect(&session.transcript(), &Transcript::segmentsChanged, this, &TranscriptWindowView::refresh);
    connect(&session.finisher(), &MeetingFinisher::isRecoveringArchivedTranscriptChanged, this,
            &TranscriptWindowView::refresh);
    connect(&session.run(), &MeetingRun::titleChanged, this, &TranscriptWindowView::refresh);
    for (auto signal : {&MeetingRun::processingStatusMessageChanged, &MeetingRun::systemAudioNoticeChanged,
                        &MeetingRun::languageNoticeChanged, &MeetingRun::unsavedChangeChanged})
        connect(&session.run(), signal, this, &TranscriptWindowView::refreshBanners);
    connect(&session.liveCapture(), &LiveCapture::transcriptionBacklogSecondsChanged, this,
            &TranscriptWindowView::refreshBanners);
    connect(&session.finisher(), &MeetingFinisher::historyCopiesBehindChanged, this,
            &TranscriptWindowView::refreshBanners);
    connect(&services, &MeetingWindowServices::meetingHistoryChanged, this, &TranscriptWindowView::refresh);
    connect(&services, &MeetingWindowServices::dictationBusyChanged, this, &TranscriptWindowView::refresh);
    connect(this, &TranscriptWindowView::viewStateChanged, this, &TranscriptWindowView::refresh);
    connect(&session.taskDraft(), &TaskDraft::selectedWorkspacePickerIDChanged, this,
            &TranscriptWindowView::onWorkspaceChanged);
    // A sheet asked for is opened where the user is taken: the main window's Meeting section. The stand-alone
    // window, open or hidden, leaves it there.
    if (m_embedded)
        connect(&session.windowRequests(), &WindowRequests::pendingPrepEventKeyChanged, this,
                &TranscriptWindowView::openPendingPrep);
    connect(&session.meetingPrep(), &SessionMeetingPrep::meetingPrepDeleted, this,
            &TranscriptWindowView::onMeetingPrepDeleted);
    connect(&session, &S::statusChanged, this, &TranscriptWindowView::onRecordingActiveMaybeChanged);
    refresh();
}

TranscriptWindowView::~TranscriptWindowView() = default;

MeetingContentMode TranscriptWindowView::contentMode() const
{
    MeetingContentInput input;
    input.editingPrep = m_editingPrep.has_value();
    input.viewingHistoryMeeting = m_session.viewingHistoryMeetingID().has_value();
    input.browseHistoryList = m_browseHistoryList;
    input.status = m_session.status();
    input.isRecoveringArchivedTranscript = m_session.finisher().isRecoveringArchivedTranscript();
    input.hasSegments = !m_session.transcript().segments().isEmpty();
    return meetingContentMode(input);
}

void TranscriptWindowView::refresh()
{
    m_pages->show(contentMode());
}

void TranscriptWindowView::refreshBanners()
{
    const MeetingContentMode mode = m_pages->shownMode();
    if (mode == MeetingContentMode::meeting || mode == MeetingContentMode::savedMeeting)
        m_pages->meetingPane().rebuildBanners();
}

void TranscriptWindowView::setBrowseHistoryList(bool value)
{
    if (m_browseHistoryList == value)
        return;
    m_browseHistoryList = value;
    emit viewStateChanged();
}

void TranscriptWindowView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_embedded && !m_appeared)
        raise();  // raised once when it opens, never again on later updates
    if (!m_appeared) {
        m_appeared = true;
        appear();
    }
    const MeetingContentMode mode = m_pages->shownMode();
    if (mode == MeetingContentMode::meeting || mode == MeetingContentMode::savedMeeting)
        m_pages->meetingPane().settleFocus();
}

QCoro::Task<> TranscriptWindowView::appear()
{
    QPointer<TranscriptWindowView> self(this);
    const quint64 historyGeneration = m_historyGeneration;
    const QList<MeetingHistoryItem> entries = co_await m_services.loadHistoryEntries();
    if (!self)
        co_return;
    // A history the window changed in the meantime (deleted, opened, discarded) was reloaded by that change.
    if (historyGeneration == m_historyGeneration)
        m_services.setMeetingHistory(entries);
    co_await m_services.loadWorkspaces();
    if (!self)
        co_return;
    co_await m_services.loadMeetingClients();
    if (!self)
        co_return;
    co_await m_services.fetchCalendar();
    if (!self)
        co_return;
    if (m_embedded)
        openPendingPrep();
}

void TranscriptWindowView::onWorkspaceChanged()
{
    m_services.changeMeetingWorkspace(m_noneClientTag);
}

void TranscriptWindowView::onRecordingActiveMaybeChanged()
{
    const bool active = isRecordingActive(m_session.status());
    const bool becameActive = active && !m_recordingActive;
    m_recordingActive = active;
    if (becameActive)
        setBrowseHistoryList(false);
}

void TranscriptWindowView::openEditor(const MeetingPrep& prep)
{
    m_editingPrepEventKey = prep.id;
    m_editingPrep = prep;
    m_browseHistoryList = false;
    emit viewStateChanged();
}

void TranscriptWindowView::openPendingPrep()
{
    const std::optional<QString> key = m_session.windowRequests().takePendingPrepEventKey();
    if (!key)
        return;
    if (const std::optional<MeetingPrep> stored = m_services.findPrep(*key)) {
        openEditor(*stored);
        return;
    }
    for (const VeskCalendarEvent& event : m_session.calendar().upcomingMeetings()) {
        if (UpcomingMeetings::prepKey(event) == *key) {
            editPrep(event);
            return;
        }
    }
    const qsizetype bar = key->indexOf(QLatin1Char('|'));
    if (bar <= 0 || bar == key->size() - 1)
        return;
    openEditor(m_services.createBlankPrep(*key, key->mid(bar + 1), key->left(bar)));
}

void TranscriptWindowView::editPrep(const VeskCalendarEvent& event)
{
    openEditor(m_services.prepForEvent(event));
}

void TranscriptWindowView::closePrepEditor()
{
    m_editingPrep.reset();
    m_editingPrepEventKey.reset();
    emit viewStateChanged();
}

void TranscriptWindowView::deleteEditedPrep()
{
    if (m_editingPrepEventKey)
        m_services.deleteMeetingPrep(*m_editingPrepEventKey);
    closePrepEditor();
}

void TranscriptWindowView::onMeetingPrepDeleted(const QString& id)
{
    // Another window deleted the sheet this one edits: the editor closes instead of storing it again.
    if (m_editingPrep && m_editingPrep->id == id)
        closePrepEditor();
    else
        emit prepEdited();
}

void TranscriptWindowView::editedPrepChanged(const MeetingPrep& prep)
{
    if (!m_editingPrep)
        return;
    m_editingPrep = prep;
    m_session.meetingPrep().saveMeetingPrep(prep);
}

std::optional<MeetingPrep> TranscriptWindowView::stripPrep() const
{
    if (m_session.meetingPrep().activeMeetingPrep())
        return m_session.meetingPrep().activeMeetingPrep();
    const QString title = m_session.run().title().trimmed();
    if (title.isEmpty())
        return std::nullopt;
    for (const VeskCalendarEvent& event : m_session.calendar().upcomingMeetings())
        if (UpcomingMeetings::displayTitle(event) == title)
            return m_services.findPrep(UpcomingMeetings::prepKey(event));
    return std::nullopt;
}

void TranscriptWindowView::stripPrepChanged(const MeetingPrep& prep)
{
    m_session.meetingPrep().saveMeetingPrep(prep);
    emit prepEdited();
}

void TranscriptWindowView::openStripPrep(const MeetingPrep& prep)
{
    openEditor(prep);
}

void TranscriptWindowView::startNewMeeting()
{
    setBrowseHistoryList(false);
    m_services.startMeeting();
}

void TranscriptWindowView::discardCurrentMeeting()
{
    if (m_discardConfirmation)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, discardTitle, discardText, QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("discardConfirmation"));
    QPushButton* confirm = box->addButton(discardConfirmTitle, QMessageBox::DestructiveRole);
    box->addButton(QStringLiteral("Keep Meeting"), QMessageBox::RejectRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TranscriptWindowView> self(this);
    connect(confirm, &QPushButton::clicked, this, [self] {
        if (!self)
            return;
        ++self->m_historyGeneration;
        self->m_services.discardMeeting();
        self->setBrowseHistoryList(false);
    });
    m_discardConfirmation = box;
    box->open();
}

void TranscriptWindowView::closeSavedMeeting()
{
    ++m_historyGeneration;
    m_services.leaveMeeting();
    setBrowseHistoryList(true);
}

void TranscriptWindowView::leaveFinishedMeeting()
{
    ++m_historyGeneration;
    m_services.leaveMeeting();
    setBrowseHistoryList(false);
}

void TranscriptWindowView::copyTranscript()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    clipboard->setText(m_session.transcript().plainText(), QClipboard::Clipboard);
}

void TranscriptWindowView::syncTranscript(bool force)
{
    m_services.syncTranscript(force);
}

void TranscriptWindowView::retryTranscription()
{
    m_services.retranscribeSavedAudio();
}

void TranscriptWindowView::reloadWorkspaces()
{
    m_services.reloadWorkspaces();
}

void TranscriptWindowView::reloadClients()
{
    m_services.reloadMeetingClients();
}

void TranscriptWindowView::openHistoryEntry(const QString& id)
{
    if (isRecordingActive(m_session.status()))
        return;
    ++m_historyGeneration;
    setBrowseHistoryList(false);
    m_services.openHistoryMeeting(id);
}

void TranscriptWindowView::deleteHistoryEntry(const QString& id)
{
    if (isRecordingActive(m_session.status()))
        return;
    ++m_historyGeneration;
    m_services.deleteHistoryMeeting(id);
}

void TranscriptWindowView::requestWordFix(const QString& word)
{
    m_fixWordTarget = FixWordTarget{QUuid::createUuid(), word};
    presentFixWordSheet();
}

void TranscriptWindowView::presentFixWordSheet()
{
    if (m_fixWordSheet)
        m_fixWordSheet->close();
    QPointer<TranscriptWindowView> self(this);
    auto* sheet = new VocabularyCorrectionEditor(
        m_fixWordTarget->word, QString(),
        [self](const QString& heard, const QString& correct) {
            if (self)
                self->saveWordFix(heard, correct);
        },
        nullptr, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    const QUuid id = m_fixWordTarget->id;
    connect(sheet, &QDialog::finished, this, [self, id] {
        // Only the sheet of the current request clears it; a replaced sheet closing late leaves the new one.
        if (self && self->m_fixWordTarget && self->m_fixWordTarget->id == id)
            self->m_fixWordTarget.reset();
    });
    m_fixWordSheet = sheet;
    sheet->open();
}

void TranscriptWindowView::saveWordFix(const QString& heard, const QString& correct)
{
    const VocabularyCorrection correction =
        VocabularyCorrection::create(VocabularyCorrector::parseVariants(heard), correct);
    AppSettings::seedVocabularyCorrectionsIfNeeded();
    AppSettings::migrateVocabularyCorrectionsBoostV2();
    QList<VocabularyCorrection> corrections{correction};
    corrections.append(AppSettings::vocabularyCorrections());
    AppSettings::saveVocabularyCorrections(corrections);
    m_services.reapplyVocabularyCorrections();
}

}  // namespace vesk
