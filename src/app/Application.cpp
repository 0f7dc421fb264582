#include "app/Application.h"

#include "app/AccountController.h"
#include "app/AppIcon.h"
#include "app/AppNotifications.h"
#include "app/DesktopIntegration.h"
#include "app/HandOffQueue.h"
#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "app/SpeakerModelAdapter.h"
#include "app/TrayIcon.h"
#include "config/LegacyIdentityMigration.h"
#include "core/AppIdentity.h"
#include "speech/SpeechEngines.h"
#include "speech/WhisperModelService.h"
#include "speech/views/WhisperModelSetupView.h"
#include "speech/whisper/WhisperRecognizerFactory.h"
#include "speech/text/views/VocabularyCorrectionEditor.h"
#include "speech/text/views/VocabularySettingsSection.h"

#include <QApplication>
#include <QUrl>

namespace vesk {

namespace {

// Tests point a second launch at their own listener; users never set this.
QString instanceSocketPath()
{
    const QString overridden = qEnvironmentVariable("VESK_INSTANCE_SOCKET");
    return overridden.isEmpty() ? SingleInstance::defaultSocketPath() : overridden;
}

void deliverArguments(const QStringList& arguments, MainWindow& window)
{
    bool sawUrl = false;
    for (const QString& argument : arguments) {
        const QUrl url(argument);
        if (!url.isValid() || !DesktopIntegration::urlSchemes().contains(url.scheme().toLower()))
            continue;
        sawUrl = true;
        // The first URL is the one the sign-in waits for; the receiver checks it against its pending state.
        emit AppNotifications::shared().veskConnectURLReceived(url);
        break;
    }
    if (sawUrl || arguments.isEmpty())
        window.bringToFront();
}

}  // namespace

int runApplication(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(AppIdentity::dataFolderName));
    QApplication::setApplicationDisplayName(QString::fromLatin1(AppIdentity::displayName));
    QApplication::setDesktopFileName(QString::fromLatin1(AppIdentity::desktopFileName));
    QApplication::setWindowIcon(appIcon());
    const QStringList arguments = QApplication::arguments().mid(1);

    const QString socketPath = instanceSocketPath();
    SingleInstance instance(socketPath);
    if (!instance.listen())
        return SingleInstance::sendToPrimary(socketPath, arguments) ? 0 : 1;
    // From here on no hand-off may be lost: those that arrive before the window exists wait in the queue.
    HandOffQueue handOffs;
    QObject::connect(&instance, &SingleInstance::argumentsReceived, &handOffs, &HandOffQueue::enqueue);

    DesktopIntegration::install(QApplication::applicationFilePath());
    // Settings, folders and the token of the former identity are carried over before anything reads them.
    LegacyIdentityMigration::runIfNeeded();
    // Closing the window keeps the program in the tray, as long as there is a tray to come back from.
    TrayIcon tray;
    QApplication::setQuitOnLastWindowClosed(!tray.isShown());

    AccountController account;
    QObject::connect(&AppNotifications::shared(), &AppNotifications::veskConnectURLReceived, &account,
                     [&account](const QUrl& url) { account.handleCallback(url); });

    // The recogniser, the speaker models and the engines are shared by meetings, dictation and notes.
    auto recognizers = std::make_shared<WhisperRecognizerFactory>();
    auto speakerModels = std::make_shared<SpeakerModelAdapter>();
    SpeechEngines::install({recognizers, speakerModels, {}});
    WhisperModelService modelService(recognizers, speakerModels);

    MainWindow window(&account);
    window.addSection(QObject::tr("On-device models"), new WhisperModelSetupView(modelService));
    // The vocabulary re-applies to the shown transcript once a meeting session exists to show one.
    window.addSection(QObject::tr("Settings"), new VocabularySettingsSection(nullptr));
    QObject::connect(&tray, &TrayIcon::openMainWindowRequested, &window, &MainWindow::bringToFront);
    QObject::connect(&AppNotifications::shared(), &AppNotifications::veskOpenMainWindow, &window,
                     &MainWindow::bringToFront);
    window.show();
    deliverArguments(arguments, window);
    handOffs.startDelivery([&window](const QStringList& received) { deliverArguments(received, window); });
    // Warm the engines once the installed models are known, as the tray set-up does at launch.
    [](WhisperModelService& service) -> QCoro::Task<> {
        co_await service.refresh();
        SpeechEngines::startLaunchWarmUp();
    }(modelService);
    return app.exec();
}

}  // namespace vesk
