#include "meeting/session/TranscriptionSession.h"

#include "config/AppSettings.h"
#include "meeting/speakers/KeptSpeakerNames.h"
#include "meeting/live/SessionClock.h"
#include "meeting/session/SpeakerNamingEdit.h"
#include "meeting/transcript/TranscriptSyncPayload.h"
#include "speech/speakers/ThemSpeakerRegistry.h"

#include <QCollator>
#include <QSet>

namespace vesk {

namespace {

constexpr auto clientPrefix = "client:";
constexpr auto attendeePrefix = "attendee:";

bool isNameableSpeaker(qint64 speaker)
{
    return speaker >= SessionSpeakerIDs::first && SessionSpeakerIDs::isOrdinary(speaker);
}

void nameWholePersonOfLabelling(const MeetingFinisher& finisher, Transcript& transcript, ThemSpeakerRegistry& registry,
                                qint64 speaker, const ThemSpeakerNaming& now)
{
    // While a labelling of the lines that stood runs, a person may show under a voice of the labelling on the lines
    // it reached and under the id of before on the others: the name goes to every id of the person it would end
    // as, so that its end keeps the last name given, whichever of them it was given on.
    const std::optional<TextForFiles> labelled = finisher.labellingSoFar();
    if (!labelled)
        return;
    const QList<TranscriptSegment>& lines = transcript.segments();
    std::optional<qint64> person;
    QSet<qint64> shownAs;
    for (qsizetype i = 0; i < lines.size() && i < labelled->lines.size(); ++i)
        if (lines[i].themSpeakerIndex == speaker)
            person = labelled->lines[i].themSpeakerIndex;
    for (qsizetype i = 0; person && i < lines.size() && i < labelled->lines.size(); ++i)
        if (labelled->lines[i].themSpeakerIndex == person && lines[i].themSpeakerIndex)
            shownAs.insert(*lines[i].themSpeakerIndex);
    shownAs.remove(speaker);
    if (shownAs.isEmpty())
        return;
    for (qint64 id : std::as_const(shownAs))
        registry.giveName(id, now.name, now.clientID);
    transcript.relabel(true);
}

}  // namespace

void TranscriptionSession::beginEditingSpeaker(qint64 speaker)
{
    if (!isNameableSpeaker(speaker))
        return;
    m_namingEdit->setSavedContactChoice(QString());
    m_namingEdit->setEditingThemSpeakerIndex(speaker);
    const QString customName = m_themSpeakerRegistry->customNames().value(speaker);
    m_namingEdit->setEditingThemSpeakerName(!customName.isEmpty() ? customName
                                                    : m_themSpeakerRegistry->label(
                                                          speaker, m_meSpeakerRegistry->numberedSpeakerCount()));
    const auto linked = m_themSpeakerRegistry->linkedClientIDs().constFind(speaker);
    m_namingEdit->setEditingSpeakerContactChoice(linked != m_themSpeakerRegistry->linkedClientIDs().cend()
                                       ? QLatin1String(clientPrefix) + *linked
                                       : QString());
}

QList<SpeakerContactOption> TranscriptionSession::speakerContactOptions() const
{
    QList<SpeakerContactOption> options;
    QSet<QString> seen;
    for (const VeskClientOption& client : m_taskDraft->clients()) {
        const QString key = client.name.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        options.append({QLatin1String(clientPrefix) + client.id, client.name, client.email,
                        SpeakerContactOption::Kind::client});
    }
    const QString ownAddress = m_calendarFeed->calendarUserEmail().value_or(QString()).trimmed().toLower();
    for (const VeskCalendarAttendee& attendee : m_calendarFeed->calendarAttendees()) {
        const QString name = attendee.name.trimmed();
        const QString address = attendee.email.trimmed().toLower();
        if (name.isEmpty() || (!address.isEmpty() && address == ownAddress) || seen.contains(name.toLower()))
            continue;
        seen.insert(name.toLower());
        options.append({QLatin1String(attendeePrefix) + (address.isEmpty() ? name : address), name,
                        attendee.email.isEmpty() ? std::nullopt : std::optional(attendee.email),
                        SpeakerContactOption::Kind::attendee});
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(options.begin(), options.end(), [&](const SpeakerContactOption& a, const SpeakerContactOption& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return options;
}

// The name of a "client:" or "attendee:" choice; none for an unknown one.
std::optional<QString> TranscriptionSession::contactName(const QString& choice) const
{
    if (choice.startsWith(QLatin1String(clientPrefix))) {
        const QString clientID = choice.mid(qstrlen(clientPrefix));
        const auto client = std::find_if(m_taskDraft->clients().cbegin(), m_taskDraft->clients().cend(),
                                         [&](const VeskClientOption& option) { return option.id == clientID; });
        if (client != m_taskDraft->clients().cend())
            return client->name;
    } else if (choice.startsWith(QLatin1String(attendeePrefix))) {
        const QString key = choice.mid(qstrlen(attendeePrefix));
        const QList<VeskCalendarAttendee>& attendees = m_calendarFeed->calendarAttendees();
        const auto attendee = std::find_if(attendees.cbegin(), attendees.cend(), [&](const VeskCalendarAttendee& a) {
            return a.email.trimmed().toLower() == key || a.name.trimmed() == key;
        });
        if (attendee != attendees.cend())
            return attendee->name;
    }
    return std::nullopt;
}

void TranscriptionSession::applySpeakerContactChoice(const QString& choice)
{
    if (!m_namingEdit->editingThemSpeakerIndex())
        return;
    const qint64 speaker = *m_namingEdit->editingThemSpeakerIndex();
    const ThemSpeakerNaming before = m_themSpeakerRegistry->naming(speaker);
    if (!takeSpeakerContactChoice(choice))
        return;
    saveSpeakerNaming(speaker, before);
    m_namingEdit->setSavedContactChoice(choice);
}

bool TranscriptionSession::takeSpeakerContactChoice(const QString& choice)
{
    if (!m_namingEdit->editingThemSpeakerIndex())
        return false;
    const qint64 speaker = *m_namingEdit->editingThemSpeakerIndex();
    if (choice.isEmpty()) {
        m_themSpeakerRegistry->unlinkClient(speaker);
        m_transcript->relabel(true);
        return false;
    }
    const auto name = contactName(choice);
    if (!name)
        return false;
    m_namingEdit->setEditingThemSpeakerName(*name);
    if (choice.startsWith(QLatin1String(clientPrefix))) {
        m_themSpeakerRegistry->linkClient(speaker, choice.mid(qstrlen(clientPrefix)), *name);
    } else {
        m_themSpeakerRegistry->unlinkClient(speaker);
        m_themSpeakerRegistry->setCustomName(speaker, *name);
    }
    m_transcript->relabel(true);
    return true;
}

void TranscriptionSession::commitSpeakerRename()
{
    if (!m_namingEdit->editingThemSpeakerIndex())
        return;
    const qint64 speaker = *m_namingEdit->editingThemSpeakerIndex();
    const ThemSpeakerNaming before = m_themSpeakerRegistry->naming(speaker);
    // Picking a contact fills the name field with the contact's name. A different name typed afterwards is what
    // the user wants to see, so it replaces the contact (and its link) instead of being dropped.
    const auto chosenName = contactName(m_namingEdit->editingSpeakerContactChoice());
    const QString typed = m_namingEdit->editingThemSpeakerName().trimmed();
    const bool typedOverContact = chosenName && !typed.isEmpty() && typed != chosenName->trimmed();
    const bool takesContact = !m_namingEdit->editingSpeakerContactChoice().isEmpty() && !typedOverContact;
    // A contact chosen from the menu was given and saved then: nothing changed since, nothing is saved again.
    if (takesContact && m_namingEdit->editingSpeakerContactChoice() == m_namingEdit->savedContactChoice()) {
        cancelSpeakerEdit();
        return;
    }
    // Saved once, below, whichever way the name came.
    if (takesContact) {
        takeSpeakerContactChoice(m_namingEdit->editingSpeakerContactChoice());
    } else {
        m_themSpeakerRegistry->unlinkClient(speaker);
        m_themSpeakerRegistry->setCustomName(speaker, m_namingEdit->editingThemSpeakerName());
        m_transcript->relabel(true);
    }
    saveSpeakerNaming(speaker, before);
    cancelSpeakerEdit();
}

void TranscriptionSession::saveSpeakerNaming(qint64 speaker, const ThemSpeakerNaming& before)
{
    const ThemSpeakerNaming now = m_themSpeakerRegistry->naming(speaker);
    const std::optional<Transcript::StandingText>& standing = m_transcript->standingText();
    // A voice of the pass's own labelling holds no line of the text that stands: what the user set goes to the
    // person of that text whose time the voice's turns, as the labelling heard them, lie in most, there at once and
    // carried with that person when the pass ends. Where that person was two people under one id, the lines of the
    // one the voice is take the voice's id there instead, and the name with it: the other keeps the id and its
    // label. A voice covering no one keeps it alone, in the checkpoint's name map, for the pass's end.
    bool standingLinesMoved = false;
    if (standing && now != before) {
        const KeptSpeakerNames people = KeptSpeakerNames::keep(standing->segments, *m_themSpeakerRegistry);
        const QList<VoiceTurn>& heard = m_finisher->labellingTurns();
        const std::optional<qsizetype> person =
            people.ids().contains(speaker) ? std::nullopt
                                           : people.coveredMostBy(m_transcript->segments(), speaker, heard);
        const std::optional<QList<qsizetype>> heardAsVoice =
            person ? people.linesHeardAs(standing->segments, *person, speaker, heard) : std::nullopt;
        if (heardAsVoice) {
            m_transcript->giveStandingLinesTo(*heardAsVoice, speaker);
            standingLinesMoved = true;
        } else if (person) {
            for (qint64 id : people.speakers()[*person].ids)
                m_themSpeakerRegistry->giveName(id, now.name, now.clientID);
            m_transcript->relabel(true);
        }
    } else if (now != before) {
        nameWholePersonOfLabelling(*m_finisher, *m_transcript, *m_themSpeakerRegistry, speaker, now);
    }
    keepNamesOfMeetingBeingFinished(standingLinesMoved);
    saveRenameOfSavedMeeting();
}

void TranscriptionSession::keepNamesOfMeetingBeingFinished(bool standingLinesMoved)
{
    // A meeting opened from the history saves its renames otherwise.
    if (m_status.kind() != Status::Kind::processing || m_viewingHistoryMeetingID || !m_run->files())
        return;
    // A labelling of the lines that stood holds them under voices of its own until its end gives each person the
    // id it keeps; a restore takes the segment file's lines with the checkpoint's names, not labelled again. Both
    // files take the text that end would leave now, in order: each name on its person's lines, whatever the
    // labelling has reached. Its end, later on this thread, writes over them with the names as they stand then.
    if (const std::optional<TextForFiles> labelled = m_finisher->labellingSoFar()) {
        m_liveCapture->storeTextInOrder(*labelled);
        return;
    }
    // The checkpoint holds the text that stands while a pass runs: it carries the name too, not only the map.
    // Lines of it that went to another id reach the segment file as well, which a restore prefers, in order.
    if (m_transcript->standingText()) {
        m_transcript->nameStandingSpeakers(m_themSpeakerRegistry->customNames());
        if (standingLinesMoved) {
            m_liveCapture->storeTranscriptInOrder();
            return;
        }
    }
    m_liveCapture->storeCheckpoint(m_run->recordedAt(), SavedAudioPositions{m_liveCapture->mePCMBaseSampleOffset(),
                                                                            m_liveCapture->themPCMBaseSampleOffset()});
}

void TranscriptionSession::cancelSpeakerEdit()
{
    m_namingEdit->setSavedContactChoice(QString());
    m_namingEdit->setEditingThemSpeakerIndex(std::nullopt);
    m_namingEdit->setEditingThemSpeakerName(QString());
    m_namingEdit->setEditingSpeakerContactChoice(QString());
}

bool TranscriptionSession::canSync() const
{
    return m_syncState.kind() != SyncState::Kind::syncing && syncHasWhatItNeeds();
}

bool TranscriptionSession::syncHasWhatItNeeds() const
{
    if (m_transcript->textForDisk().isEmpty() || m_status.kind() == Status::Kind::loadingModel)
        return false;
    const auto workspace = m_taskDraft->selectedWorkspace();
    if (!workspace)
        return false;
    // A workspace of another kind has no clients to file under, and the sync refuses it as well.
    return TaskDraft::workspaceTakesClients(*workspace)
        && TaskDraft::trimmedPickerID(m_taskDraft->selectedClientPickerID()).has_value();
}

double TranscriptionSession::activeDuration() const
{
    return m_run->activeSeconds(isRecording(), QDateTime::currentDateTimeUtc());
}

qint64 TranscriptionSession::durationSeconds() const
{
    return static_cast<qint64>(activeDuration());
}

QString TranscriptionSession::elapsedTimeText() const
{
    return SessionClock::elapsedTimeText(activeDuration());
}

}  // namespace vesk
