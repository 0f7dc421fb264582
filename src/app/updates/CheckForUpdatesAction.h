#pragma once

#include <QAction>
#include <QUrl>
#include <functional>

class QMessageBox;
class QWidget;

namespace vesk {

class AppcastUpdater;
struct UpdateCheckResult;

// The "Check for Updates…" command for the main window's and the tray's menus: enabled exactly while the updater
// can start a check (it follows the updater without reopening the menu); choosing it starts one user-initiated
// check, whose result is shown in a message window.
class CheckForUpdatesAction : public QAction {
    Q_OBJECT
public:
    using UrlOpener = std::function<void(const QUrl&)>;

    // `dialogParent` (may be null) parents the result window; `openUrl` opens the release page (the desktop's
    // browser by default).
    CheckForUpdatesAction(AppcastUpdater& updater, QWidget* dialogParent, QObject* parent = nullptr,
                          UrlOpener openUrl = {});

    // Shows the result without blocking; the page button exists only when the result has a page.
    static QMessageBox* showResult(const UpdateCheckResult& result, QWidget* parent, const UrlOpener& openUrl);

private:
    QWidget* m_dialogParent;
    UrlOpener m_openUrl;
};

}  // namespace vesk
