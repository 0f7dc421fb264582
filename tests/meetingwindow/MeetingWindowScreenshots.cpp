// Shows the meeting window in each of its contents on the display it is started on and saves a picture of each
// as "<content>.png" in the folder named by its argument. Started by the meeting-window tests on a private X
// server; exits non-zero when a picture cannot be taken or saved.
#include "FakeMeetingWindowServices.h"
#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/TranscriptWindowView.h"
#include "platform/AudioSystem.h"
#include "speech/speakers/ThemSpeakerRegistry.h"
#include "TranscriptionSessionTestAccess.h"
#include "LinuxBackends.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTextStream>
#include <QThread>
#include <QWindow>

using namespace vesk;

namespace {

void settleFor(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

TranscriptSegment segment(const QString& label, const QString& text, int minute, std::optional<qint64> them)
{
    const QDateTime at(QDate(2026, 3, 4), QTime(9, minute), Qt::LocalTime);
    return {{label, text, at, them, std::nullopt}};
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: meetingwindow_screenshots <folder>\n";
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    TranscriptionSession session(nullptr, nullptr, test::linuxAudio(), test::linuxSleepInhibitor());
    test::FakeMeetingWindowServices services;
    // What the window's first load finds.
    services.storedHistory = {{"E1", "Design review", QDateTime::currentDateTime().addDays(-1), 0, false, {}},
                              {"E2", "", QDateTime::currentDateTime().addDays(-3), 0, false, {}}};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    session.calendar().setUpcomingMeetings({{"Weekly sync", now.addSecs(-300).toString(Qt::ISODate),
                                  now.addSecs(1500).toString(Qt::ISODate), {}, std::nullopt},
                                 {"Client call", now.addDays(1).toString(Qt::ISODate),
                                  now.addDays(1).addSecs(1800).toString(Qt::ISODate), {}, std::nullopt}});

    TranscriptWindowView view(session, services, false);
    view.resize(720, 560);
    view.show();

    const auto take = [&](const QString& name) {
        settleFor(400);
        const QPixmap picture = view.screen()->grabWindow(view.winId());
        const bool saved = !picture.isNull() && picture.save(folder.filePath(name + QStringLiteral(".png")));
        if (!saved)
            QTextStream(stderr) << "could not take " << name << "\n";
        return saved;
    };

    bool ok = take(QStringLiteral("startScreen"));
    session.transcript().setSegments({segment("Them", "Thanks for joining, let's look at the numbers.", 1, 1),
                         segment("Me", "Sure, I have the draft here.", 2, std::nullopt),
                         segment("Them", "Can we move the launch (again)?", 3, 2)});
    session.themSpeakerRegistry().registerThemSpeakerIDs(session.transcript().segments());
    session.transcript().relabel(true);
    TranscriptionSessionTestAccess::setStatus(session, SessionStatus::recording());
    session.liveCapture().setTranscriptionBacklogSeconds(130);
    session.run().setSystemAudioNotice(QStringLiteral("System audio is not being captured."));
    ok = take(QStringLiteral("meeting")) && ok;
    view.setBrowseHistoryList(true);
    ok = take(QStringLiteral("recentMeetings")) && ok;
    TranscriptionSessionTestAccess::setStatus(session, SessionStatus::idle());
    session.run().setSystemAudioNotice(std::nullopt);
    session.run().setTitle(QStringLiteral("Design review"));
    TranscriptionSessionTestAccess::setViewingHistoryMeetingID(session, QStringLiteral("E1"));
    ok = take(QStringLiteral("savedMeeting")) && ok;
    view.editPrep(session.calendar().upcomingMeetings().at(1));
    ok = take(QStringLiteral("prepEditor")) && ok;
    return ok ? 0 : 1;
}
