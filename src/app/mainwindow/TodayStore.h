#pragma once

#include "meeting/base/SessionStates.h"
#include "service/VeskRecorderAPI.h"
#include "service/VeskTodayRecords.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace vesk {

class TranscriptionSession;

// The user's tasks for today as the web service reports them (GET "/api/recorder/today"), with the web
// application's planner-day and task-list addresses. It loads only when asked, keeps nothing on disk and lives
// on the GUI thread, owned by the application, which hands it to the views that show it.
//
// Overlapping loads are not refused; the one that finishes last decides. An answer is dropped when the account
// it was asked for is gone by the time it arrives: after a sign-out (or a load without credentials) started
// since, or when the stored service address no longer is the one it was sent to.
class TodayStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(LoadState loadState READ loadState NOTIFY loadStateChanged)
    Q_PROPERTY(std::optional<VeskTodayPayload> payload READ payload NOTIFY payloadChanged)
    Q_PROPERTY(std::optional<QDateTime> lastLoadedAt READ lastLoadedAt NOTIFY lastLoadedAtChanged)
public:
    using LoadState = SessionLoadState;

    static const QString signInMessage;
    static const QString addressChangedMessage;

    // Loads through the process's service client.
    explicit TodayStore(QObject* parent = nullptr);
    TodayStore(const VeskRecorderAPI& api, QObject* parent = nullptr);

    // Drops the tasks when the user of `session` signs out. The store outlives the session.
    void attachTo(TranscriptionSession& session);

    const LoadState& loadState() const { return m_loadState; }
    const std::optional<VeskTodayPayload>& payload() const { return m_payload; }
    const std::optional<QDateTime>& lastLoadedAt() const { return m_lastLoadedAt; }
    const VeskRecorderAPI& api() const { return m_api; }

    // One load with the given credentials; none fails at once with `signInMessage` and drops the tasks. The
    // outcome is published in the fields; it never throws.
    QCoro::Task<> refresh(std::optional<VeskAPICredentials> credentials);
    // The stored credentials, then `refresh`.
    QCoro::Task<> reload();
    // The account is gone: the tasks are dropped as by a load without credentials, and answers under way are
    // ignored.
    void signedOut();

    // The planner day's and the task list's web addresses; none without tasks.
    std::optional<QUrl> plannerDayURL(const std::optional<QString>& base) const;
    std::optional<QUrl> allTasksURL(const std::optional<QString>& base) const;
    // A path or address of a today record as a web address: a path below `base`, or an absolute address only
    // when it is https on the host of `base`; none otherwise.
    static std::optional<QUrl> webURL(const QString& pathOrURL, const std::optional<QString>& base);

signals:
    void loadStateChanged();
    void payloadChanged();
    void lastLoadedAtChanged();

private:
    void setLoadState(const LoadState& state);
    void setPayload(const std::optional<VeskTodayPayload>& payload);

    const VeskRecorderAPI& m_api;
    LoadState m_loadState = LoadState::idle();
    std::optional<VeskTodayPayload> m_payload;
    std::optional<QDateTime> m_lastLoadedAt;
    // Raised whenever the account goes; an answer of an earlier value is dropped.
    quint64 m_accountGeneration = 0;
    int m_loadsUnderWay = 0;
};

}  // namespace vesk
