#pragma once

#include "meetingwindow/MeetingWindowContent.h"
#include "meetingwindow/MeetingWindowServices.h"
#include "speech/text/views/VocabularyCorrectionEditor.h"

#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>


namespace vesk {

class TranscriptionSession;
class TranscriptWindowPages;

// The meeting user interface, shown as the "transcript" window (`embedded` false) and as the main window's
// Meeting section (`embedded` true); each instance keeps its own view state, observes the session and acts only
// through the session's operations and the window services.
class TranscriptWindowView : public QWidget {
    Q_OBJECT
public:
    struct FixWordTarget {
        QUuid id;
        QString word;
    };
    static constexpr int minimumWidth = 420;
    static constexpr int minimumHeight = 360;

    TranscriptWindowView(TranscriptionSession& session, MeetingWindowServices& services, bool embedded,
                         QString noneClientTag = {}, QWidget* parent = nullptr);
    ~TranscriptWindowView() override;

    TranscriptionSession& session() const { return m_session; }
    MeetingWindowServices& services() const { return m_services; }
    bool embedded() const { return m_embedded; }
    const QString& noneClientTag() const { return m_noneClientTag; }

    // ---- View state ----
    bool browseHistoryList() const { return m_browseHistoryList; }
    void setBrowseHistoryList(bool value);
    const std::optional<MeetingPrep>& editingPrep() const { return m_editingPrep; }
    const std::optional<QString>& editingPrepEventKey() const { return m_editingPrepEventKey; }
    const std::optional<FixWordTarget>& fixWordTarget() const { return m_fixWordTarget; }
    MeetingContentMode contentMode() const;

    // ---- Actions ----
    void openPendingPrep();
    void editPrep(const VeskCalendarEvent& event);
    void closePrepEditor();
    void deleteEditedPrep();
    // The editor's binding: the edited value becomes the window's and is stored through the session.
    void editedPrepChanged(const MeetingPrep& prep);
    // The live strip's sheet: the session's active one, else the stored sheet of the upcoming event that carries
    // the meeting's title. Never creates one, so a sheet the user deleted stays deleted.
    std::optional<MeetingPrep> stripPrep() const;
    // The strip's binding: stores a tick; "Edit" opens the editor for the sheet shown.
    void stripPrepChanged(const MeetingPrep& prep);
    void openStripPrep(const MeetingPrep& prep);
    void startNewMeeting();
    // Asks first: the meeting's transcript, recordings and history entry are deleted only once confirmed.
    void discardCurrentMeeting();
    void closeSavedMeeting();
    // "Done" under a finished meeting: leaves it for the start screen; its history entry and audio stay.
    void leaveFinishedMeeting();
    // Puts the session's transcript on the clipboard as plain text.
    void copyTranscript();
    // Started without waiting; the outcome shows through the session's published state.
    void syncTranscript(bool force);
    void retryTranscription();
    // The "Retry" buttons of the meeting details: the list's load state to idle, then the load again.
    void reloadWorkspaces();
    void reloadClients();
    void openHistoryEntry(const QString& id);
    void deleteHistoryEntry(const QString& id);
    void requestWordFix(const QString& word);
    // The fix-a-word sheet's save: one correction of the heard variants, first in the list, then re-applied.
    void saveWordFix(const QString& heard, const QString& correct);

    // The open confirmation of a discard, the open fix-a-word sheet; null when none.
    QMessageBox* discardConfirmation() const { return m_discardConfirmation; }
    VocabularyCorrectionEditor* fixWordSheet() const { return m_fixWordSheet; }
    TranscriptWindowPages& pages() const { return *m_pages; }

    // Runs the loads of the window's first appearance; the window starts it itself when first shown.
    QCoro::Task<> appear();

signals:
    void viewStateChanged();
    // A stored sheet changed through this window (the strip's tick, the editor's edit): the strip reads it again.
    void prepEdited();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void onWorkspaceChanged();
    void onRecordingActiveMaybeChanged();
    void openEditor(const MeetingPrep& prep);
    void onMeetingPrepDeleted(const QString& id);
    void presentFixWordSheet();
    void refresh();
    void refreshBanners();

    TranscriptionSession& m_session;
    MeetingWindowServices& m_services;
    const bool m_embedded;
    const QString m_noneClientTag;
    bool m_browseHistoryList = false;
    std::optional<QString> m_editingPrepEventKey;
    std::optional<MeetingPrep> m_editingPrep;
    std::optional<FixWordTarget> m_fixWordTarget;

    bool m_recordingActive = false;
    bool m_appeared = false;
    quint64 m_historyGeneration = 0;  // raised by every change of the history the window causes
    TranscriptWindowPages* m_pages = nullptr;
    QPointer<QMessageBox> m_discardConfirmation;
    QPointer<VocabularyCorrectionEditor> m_fixWordSheet;
};

}  // namespace vesk
