#include "ChildRole.h"
#include "TestHome.h"
#include "TestRunFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Makes a test home in this run's folder, says where, and dies without any clean-up.
[[maybe_unused]] const bool crashingRun = test::registerChildRole("make-home-and-crash", [] {
    test::TestHome home;
    QTextStream(stdout) << test::TestRunFolder::path() << '\n' << home.path() << Qt::endl;
    std::abort();
    return 0;
});

// Says where its run folder is and lives until its input closes.
[[maybe_unused]] const bool livingRun = test::registerChildRole("hold-run-folder", [] {
    QTextStream(stdout) << test::TestRunFolder::path() << Qt::endl;
    char line[16];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
    }
    return 0;
});

[[maybe_unused]] const bool quietRun = test::registerChildRole("end-at-once", [] { return 0; });

void startRun(QProcess& child, const QString& role, const QString& base)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("VESK_TEST_ROLE", role);
    environment.insert("TMPDIR", base);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForStarted(5000));
}

QStringList outputLines(QProcess& child, int count)
{
    QStringList lines;
    while (lines.size() < count && child.waitForReadyRead(30000)) {
        while (child.canReadLine())
            lines.append(QString::fromUtf8(child.readLine()).trimmed());
    }
    return lines;
}

void runToEnd(const QString& role, const QString& base)
{
    QProcess child;
    startRun(child, role, base);
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
}

}  // namespace

TEST(TestRunFolder, TemporaryFoldersOfADeadRunGoWithTheNextRunAndLiveRunsKeepTheirs)
{
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());

    QProcess living;
    startRun(living, "hold-run-folder", base.path());
    const QStringList livingLines = outputLines(living, 1);
    ASSERT_EQ(livingLines.size(), 1) << living.readAllStandardError().constData();
    const QString livingFolder = livingLines.front();

    QProcess crashing;
    startRun(crashing, "make-home-and-crash", base.path());
    ASSERT_TRUE(crashing.waitForFinished(60000));
    EXPECT_EQ(crashing.exitStatus(), QProcess::CrashExit);
    const QStringList lines = QString::fromUtf8(crashing.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << crashing.readAllStandardError().constData();
    const QString deadFolder = lines[0];
    const QString deadHome = lines[1];
    ASSERT_TRUE(deadHome.startsWith(deadFolder + u'/')) << "the home was made outside the run's folder";
    ASSERT_EQ(QFileInfo(deadFolder).path(), base.path());
    ASSERT_TRUE(QFileInfo::exists(deadHome)) << "the crashed run was meant to leave its home behind";

    runToEnd("end-at-once", base.path());

    EXPECT_FALSE(QFileInfo::exists(deadFolder)) << "the next run left the dead run's folder";
    EXPECT_TRUE(QFileInfo::exists(livingFolder)) << "the next run removed the folder of a run still going";
    // A clean run removes its own folder; of the runs' folders only the living run's stays.
    const QString runPattern = QFileInfo(QCoreApplication::applicationFilePath()).fileName() + "-run-*";
    EXPECT_EQ(QDir(base.path()).entryList({runPattern}, QDir::AllEntries | QDir::Hidden).join(u' ').toStdString(),
              QFileInfo(livingFolder).fileName().toStdString());

    living.closeWriteChannel();
    ASSERT_TRUE(living.waitForFinished(60000));
    EXPECT_FALSE(QFileInfo::exists(livingFolder)) << "a run that ended cleanly left its folder";
}
