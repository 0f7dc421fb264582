#pragma once

#include <QString>
#include <optional>

namespace vesk {

// Where the session stands in a meeting's life. `error` carries a user-facing sentence.
class SessionStatus {
public:
    enum class Kind { error, idle, loadingModel, recording, processing, paused };

    SessionStatus() = default;
    static SessionStatus error(const QString& message) { return SessionStatus(Kind::error, message); }
    static SessionStatus idle() { return SessionStatus(Kind::idle); }
    static SessionStatus loadingModel() { return SessionStatus(Kind::loadingModel); }
    static SessionStatus recording() { return SessionStatus(Kind::recording); }
    static SessionStatus processing() { return SessionStatus(Kind::processing); }
    static SessionStatus paused() { return SessionStatus(Kind::paused); }

    Kind kind() const { return m_kind; }
    // The sentence of an error; empty for the other cases.
    const QString& message() const { return m_message; }
    QString label() const;
    // Loading the model or recording: the capture runs.
    bool isCapturing() const { return m_kind == Kind::loadingModel || m_kind == Kind::recording; }
    // Loading the model, recording or finishing: the meeting's files are in use.
    bool isBusy() const { return m_kind == Kind::loadingModel || m_kind == Kind::recording || m_kind == Kind::processing; }
    bool operator==(const SessionStatus&) const = default;

private:
    explicit SessionStatus(Kind kind, QString message = {}) : m_kind(kind), m_message(std::move(message)) {}
    Kind m_kind = Kind::idle;
    QString m_message;
};

// Progress of a load or of a request started from a view.
class SessionLoadState {
public:
    enum class Kind { failed, idle, loading, loaded };

    SessionLoadState() = default;
    static SessionLoadState failed(const QString& message) { return SessionLoadState(Kind::failed, message); }
    static SessionLoadState idle() { return SessionLoadState(Kind::idle); }
    static SessionLoadState loading() { return SessionLoadState(Kind::loading); }
    static SessionLoadState loaded() { return SessionLoadState(Kind::loaded); }

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }
    bool operator==(const SessionLoadState&) const = default;

private:
    explicit SessionLoadState(Kind kind, QString message = {}) : m_kind(kind), m_message(std::move(message)) {}
    Kind m_kind = Kind::idle;
    QString m_message;
};

// Progress and outcome of the last sync of the shown meeting.
class SessionSyncState {
public:
    enum class Kind { success, failed, idle, syncing };

    SessionSyncState() = default;
    static SessionSyncState success(const QString& recordID, const std::optional<QString>& detailPath)
    {
        SessionSyncState state(Kind::success, recordID);
        state.m_detailPath = detailPath;
        return state;
    }
    static SessionSyncState failed(const QString& message) { return SessionSyncState(Kind::failed, message); }
    static SessionSyncState idle() { return SessionSyncState(Kind::idle); }
    static SessionSyncState syncing() { return SessionSyncState(Kind::syncing); }
    // A sync that waits for the transcript's finishing work before it sends: syncing all the same.
    static SessionSyncState waitingForTranscript()
    {
        SessionSyncState state(Kind::syncing);
        state.m_waitsForTranscript = true;
        return state;
    }
    // Not synced, with a record at the service that holds the meeting's lines as they stood before their latest
    // changes: idle all the same, and a Sync sends the whole meeting again as a new record.
    static SessionSyncState syncedBeforeChanges()
    {
        SessionSyncState state(Kind::idle);
        state.m_syncedBeforeChanges = true;
        return state;
    }

    Kind kind() const { return m_kind; }
    // The record identifier of a success, the error text of a failure.
    const QString& text() const { return m_text; }
    const std::optional<QString>& detailPath() const { return m_detailPath; }
    bool waitsForTranscript() const { return m_waitsForTranscript; }
    bool isSyncedBeforeChanges() const { return m_syncedBeforeChanges; }
    bool operator==(const SessionSyncState&) const = default;

private:
    explicit SessionSyncState(Kind kind, QString text = {}) : m_kind(kind), m_text(std::move(text)) {}
    Kind m_kind = Kind::idle;
    QString m_text;
    std::optional<QString> m_detailPath;
    bool m_waitsForTranscript = false;
    bool m_syncedBeforeChanges = false;
};

// An outcome line of a form.
struct SessionStatusMessage {
    QString text;
    bool isError = false;
    bool operator==(const SessionStatusMessage&) const = default;
};

}  // namespace vesk
