#include "TestHome.h"
#include "app/desktop/DesktopIntegration.h"
#include "app/ports/AutostartLoginControl.h"
#include "platform/linux/XdgAutostartEntry.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

const QString kExecutable = "/opt/Vesk Assistant/vesk-assistant";

QString autostartPath(const test::TestHome& home)
{
    return home.configHome() + "/autostart/zz.vesk.VeskAssistant.desktop";
}

QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeFile(const QString& path, const QString& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

TEST(LaunchAtLogin, EnablingWritesTheAutostartEntryAndDisablingRemovesIt)
{
    test::TestHome home;
    XdgAutostartEntry entry(DesktopIntegration::desktopEntry(kExecutable));
    EXPECT_EQ(entry.path(), autostartPath(home));
    AutostartLoginControl control(entry);
    using Status = LaunchAtLoginControl::Status;
    EXPECT_EQ(control.status(), Status::notRegistered);

    EXPECT_EQ(control.setEnabled(true), std::nullopt);
    EXPECT_EQ(control.status(), Status::enabled);
    EXPECT_EQ(readFile(autostartPath(home)), DesktopIntegration::desktopEntry(kExecutable));
    EXPECT_TRUE(readFile(autostartPath(home)).contains("Exec=\"/opt/Vesk Assistant/vesk-assistant\" %u\n"));

    EXPECT_EQ(control.setEnabled(true), std::nullopt);  // again: still one entry
    EXPECT_EQ(control.status(), Status::enabled);

    EXPECT_EQ(control.setEnabled(false), std::nullopt);
    EXPECT_EQ(control.status(), Status::notRegistered);
    EXPECT_FALSE(QFile::exists(autostartPath(home)));
    EXPECT_EQ(control.setEnabled(false), std::nullopt);  // nothing to remove is no failure
}

TEST(LaunchAtLogin, StatusIsReadBackFromTheFile)
{
    struct Case {
        const char* name;
        std::optional<QString> content;
        LaunchAtLoginService::Status expected;
    };
    using Status = LaunchAtLoginService::Status;
    const QString base = "[Desktop Entry]\nType=Application\nName=Vesk Assistant\nExec=vesk-assistant\n";
    const Case cases[] = {
        {"no file", std::nullopt, Status::notRegistered},
        {"our entry", base, Status::enabled},
        {"hidden by the user", base + "Hidden=true\n", Status::notRegistered},
        {"hidden, any letter case", base + "Hidden=True\n", Status::notRegistered},
        {"switched off in the startup settings", base + "X-GNOME-Autostart-enabled=false\n", Status::notRegistered},
        {"switched on in the startup settings", base + "X-GNOME-Autostart-enabled=true\n", Status::enabled},
        {"not hidden", base + "Hidden=false\n", Status::enabled},
        {"hidden only in an action group", base + "[Desktop Action new]\nHidden=true\nExec=x\n", Status::enabled},
        {"no command", "[Desktop Entry]\nType=Application\nName=Vesk Assistant\n", Status::notRegistered},
        {"command only in an action group", "[Desktop Entry]\nName=V\n[Desktop Action a]\nExec=x\n",
         Status::notRegistered},
        {"empty file", "", Status::notRegistered},
    };
    for (const Case& c : cases) {
        test::TestHome home;
        if (c.content)
            writeFile(autostartPath(home), *c.content);
        XdgAutostartEntry entry(DesktopIntegration::desktopEntry(kExecutable));
        EXPECT_EQ(entry.status(), c.expected) << c.name;
        // The session's control reads the same, and never waits for an approval.
        const auto read = AutostartLoginControl(entry).status();
        EXPECT_EQ(read == LaunchAtLoginControl::Status::enabled, c.expected == Status::enabled) << c.name;
        EXPECT_NE(read, LaunchAtLoginControl::Status::requiresApproval) << c.name;
    }
}

TEST(LaunchAtLogin, RefreshFollowsChangesMadeOutsideTheProgram)
{
    test::TestHome home;
    XdgAutostartEntry entry(DesktopIntegration::desktopEntry(kExecutable));
    AutostartLoginControl control(entry);
    using Status = LaunchAtLoginControl::Status;
    ASSERT_EQ(control.setEnabled(true), std::nullopt);
    ASSERT_EQ(control.status(), Status::enabled);
    writeFile(autostartPath(home), readFile(autostartPath(home)) + "Hidden=true\n");
    EXPECT_EQ(control.status(), Status::notRegistered);
    QFile::remove(autostartPath(home));
    writeFile(autostartPath(home), DesktopIntegration::desktopEntry(kExecutable));
    EXPECT_EQ(control.status(), Status::enabled);
}

TEST(LaunchAtLogin, ARefusedRequestShowsTheSystemMessageAndTheStatusReadBack)
{
    struct Case {
        const char* name;
        bool registeredBefore;
        bool request;
        std::function<void(const test::TestHome&)> obstruct;
        QString expectedMessageStart;
        bool expectedEnabled;
    };
    const Case cases[] = {
        {"enabling with a file where the autostart folder belongs", false, true,
         [](const test::TestHome& home) { writeFile(home.configHome() + "/autostart", "not a folder"); },
         "Could not create the folder for zz.vesk.VeskAssistant.desktop.", false},
        {"disabling when the entry cannot be removed", false, false,
         [](const test::TestHome& home) {
             QDir().mkpath(autostartPath(home));
             writeFile(autostartPath(home) + "/keep", "x");
         },
         "Could not remove zz.vesk.VeskAssistant.desktop: ", false},
        {"enabling over an entry the desktop hid, into a folder that cannot take it", true, true,
         [](const test::TestHome& home) {
             QFile::remove(autostartPath(home));
             QDir().mkpath(autostartPath(home) + "/occupied");
         },
         "Could not write zz.vesk.VeskAssistant.desktop: ", false},
    };
    for (const Case& c : cases) {
        test::TestHome home;
        XdgAutostartEntry entry(DesktopIntegration::desktopEntry(kExecutable));
        AutostartLoginControl control(entry);
        if (c.registeredBefore) {
            ASSERT_EQ(control.setEnabled(true), std::nullopt) << c.name;
        }
        c.obstruct(home);
        const std::optional<QString> message = control.setEnabled(c.request);
        ASSERT_TRUE(message.has_value()) << c.name;
        EXPECT_TRUE(message->startsWith(c.expectedMessageStart)) << c.name << ": " << message->toStdString();
        EXPECT_GT(message->size(), c.expectedMessageStart.size() - 1) << c.name;
        EXPECT_EQ(control.status() == LaunchAtLoginControl::Status::enabled, c.expectedEnabled) << c.name;
    }
}

TEST(LaunchAtLogin, TheErrorDescriptionIsTheSystemMessageUnchanged)
{
    const auto error = LaunchAtLoginService::LaunchAtLoginError::registrationFailed("Operation not permitted");
    EXPECT_EQ(error.description(), "Operation not permitted");
}

}  // namespace
