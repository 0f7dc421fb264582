#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

namespace vesk {

// What one update check found, as the user reads it.
struct UpdateCheckResult {
    enum class Kind { updateAvailable, upToDate, fromPackageManager, failed };
    Kind kind = Kind::failed;
    QString message;
    QUrl pageUrl;  // the newer release's page (http or https only); empty otherwise
};

// The updater behind "Check for Updates…": reads the appcast at the address in the settings (vesk.updateFeedURL)
// and tells whether it announces a version newer than the running one. It never downloads or runs anything; with
// no address set it says that updates come from the package manager.
class AppcastUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)
public:
    explicit AppcastUpdater(QString runningVersion, QObject* parent = nullptr);

    // True while no check is running.
    bool canCheckForUpdates() const { return m_canCheck; }

    // The user-initiated check: starts one check unless one is running; its result arrives as checkFinished.
    void checkForUpdates();
    // One check, awaited.
    QCoro::Task<UpdateCheckResult> check();

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    void checkFinished(const vesk::UpdateCheckResult& result);

private:
    QCoro::Task<> runCheck();
    QCoro::Task<UpdateCheckResult> fetchAndCompare(QUrl feedUrl);
    void setCanCheck(bool canCheck);

    QString m_runningVersion;
    bool m_canCheck = true;
};

}  // namespace vesk

Q_DECLARE_METATYPE(vesk::UpdateCheckResult)
