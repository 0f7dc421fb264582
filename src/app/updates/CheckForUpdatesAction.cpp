#include "app/updates/CheckForUpdatesAction.h"

#include "app/updates/AppcastUpdater.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace vesk {

CheckForUpdatesAction::CheckForUpdatesAction(AppcastUpdater& updater, QWidget* dialogParent, QObject* parent,
                                             UrlOpener openUrl)
    : QAction(QStringLiteral("Check for Updates…"), parent),
      m_dialogParent(dialogParent),
      m_openUrl(openUrl ? std::move(openUrl) : UrlOpener([](const QUrl& url) { QDesktopServices::openUrl(url); }))
{
    setMenuRole(QAction::ApplicationSpecificRole);
    setEnabled(updater.canCheckForUpdates());
    connect(&updater, &AppcastUpdater::canCheckForUpdatesChanged, this, &QAction::setEnabled);
    connect(this, &QAction::triggered, &updater, &AppcastUpdater::checkForUpdates);
    connect(&updater, &AppcastUpdater::checkFinished, this,
            [this](const UpdateCheckResult& result) { showResult(result, m_dialogParent, m_openUrl); });
}

QMessageBox* CheckForUpdatesAction::showResult(const UpdateCheckResult& result, QWidget* parent,
                                               const UrlOpener& openUrl)
{
    const bool failed = result.kind == UpdateCheckResult::Kind::failed;
    auto* box = new QMessageBox(failed ? QMessageBox::Warning : QMessageBox::Information,
                                QStringLiteral("Check for Updates"), result.message, QMessageBox::Close, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (!result.pageUrl.isEmpty()) {
        QPushButton* page = box->addButton(QStringLiteral("Open Release Page"), QMessageBox::AcceptRole);
        const QUrl url = result.pageUrl;
        connect(page, &QPushButton::clicked, box, [openUrl, url] { openUrl(url); });
    }
    box->open();
    return box;
}

}  // namespace vesk
