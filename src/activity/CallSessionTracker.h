#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace vesk::CallSessionTracker {

struct Session {
    QString key;       // "<platform lower-case>|<minutes since 1970 at the start>"
    QString platform;
    QString label;
    QDateTime startedAt;
    bool operator==(const Session&) const = default;
};

struct Detection {
    Session session;
    QString blockKey;  // "call|" + the session's key
    bool operator==(const Detection&) const = default;
};

// The call platform the frontmost context belongs to, from its application identity, window title and tab domain.
std::optional<QString> platform(const QString& appName, const QString& bundleID, const QString& windowTitle,
                                const std::optional<QString>& domain);
QString label(const QString& platform, const QString& appName, const QString& windowTitle,
              const std::optional<QString>& domain);

// The session after one sampled tick: the current one when it is on the same platform, else a new one that starts
// `now` with `label`. The caller keeps the result as the current session.
Detection continueOrStart(const std::optional<Session>& current, const QString& platform, const QString& label,
                          const QDateTime& now);

}  // namespace vesk::CallSessionTracker
