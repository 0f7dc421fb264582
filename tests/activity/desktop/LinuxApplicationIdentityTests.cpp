// The one mapping from what a Linux window says about its application onto the identities of the activity tables,
// and the desktop files that name applications.
#include "platform/linux/LinuxApplicationIdentity.h"
#include "platform/linux/LinuxDesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

TEST(LinuxApplicationIdentity, KnownApplicationsGetTheirTableIdentityWhateverTheySayFirst)
{
    struct Row {
        const char* name;
        LinuxApplicationIdentity::WindowIdentity window;
        QString identity;
    };
    const Row rows[] = {
        {"firefox-esr class", {"", "Firefox-esr", "Navigator"}, "org.mozilla.firefox"},
        {"firefox desktop id", {"firefox", "", ""}, "org.mozilla.firefox"},
        {"chrome class", {"", "Google-chrome", "google-chrome"}, "com.google.Chrome"},
        {"chromium debian class", {"", "Chromium", "chromium"}, "org.chromium.Chromium"},
        {"brave", {"", "Brave-browser", "brave-browser"}, "com.brave.Browser"},
        {"edge", {"", "Microsoft-edge", "microsoft-edge"}, "com.microsoft.edgemac"},
        {"vs code", {"", "Code", "code"}, "com.microsoft.VSCode"},
        {"vs code insiders", {"", "Code - Insiders", "code-insiders"}, "com.microsoft.VSCodeInsiders"},
        {"zoom", {"", "zoom", "zoom"}, "us.zoom.xos"},
        {"slack", {"", "Slack", "slack"}, "com.tinyspeck.slackmacgap"},
        {"unknown with desktop id", {"org.gnome.Terminal", "Gnome-terminal", "gnome-terminal"}, "org.gnome.Terminal"},
        {"unknown class only", {"", "XTerm", "xterm"}, "xterm"},
        {"nothing", {"", "", ""}, ""},
    };
    for (const Row& row : rows)
        EXPECT_EQ(LinuxApplicationIdentity::bundleID(row.window), row.identity) << row.name;
    EXPECT_EQ(LinuxApplicationIdentity::knownName(QStringLiteral("org.mozilla.firefox")), QStringLiteral("Firefox"));
    EXPECT_EQ(LinuxApplicationIdentity::knownName(QStringLiteral("xterm")), std::nullopt);
    const auto installed = [](const QString& id) { return id == QLatin1String("firefox-esr"); };
    EXPECT_TRUE(LinuxApplicationIdentity::isInstalled(QStringLiteral("org.mozilla.firefox"), installed));
    EXPECT_FALSE(LinuxApplicationIdentity::isInstalled(QStringLiteral("com.google.Chrome"), installed));
}

TEST(LinuxDesktopEntries, WindowsFindTheirEntryByClassOrIdAndOddFilesAreSkipped)
{
    QTemporaryDir first, second;
    ASSERT_TRUE(first.isValid() && second.isValid());
    const auto write = [](const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
        QFile file(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    write(first, "firefox-esr.desktop",
          "[Desktop Entry]\nType=Application\nName=Firefox ESR\nName[de]=Firefox ESR de\nStartupWMClass=Firefox-esr\n"
          "[Desktop Action new]\nName=New Window\n");
    write(first, "link.desktop", "[Desktop Entry]\nType=Link\nName=A link\n");
    write(first, "nameless.desktop", "[Desktop Entry]\nType=Application\n");
    write(second, "firefox-esr.desktop", "[Desktop Entry]\nType=Application\nName=Shadowed\n");
    write(second, "org.gnome.Terminal.desktop", "[Desktop Entry]\nType=Application\nName=Terminal\n");
    const LinuxDesktopEntries entries({first.path(), second.path()});

    EXPECT_EQ(entries.forWindow({}, QStringLiteral("firefox-ESR"), QStringLiteral("Navigator"))->name,
              QStringLiteral("Firefox ESR"));
    EXPECT_EQ(entries.forWindow(QStringLiteral("org.gnome.Terminal"), {}, {})->id, QStringLiteral("org.gnome.Terminal"));
    EXPECT_FALSE(entries.forWindow({}, QStringLiteral("link"), {}));
    EXPECT_FALSE(entries.forWindow({}, QStringLiteral("nameless"), {}));
    EXPECT_TRUE(entries.contains(QStringLiteral("firefox-esr")));
    EXPECT_FALSE(entries.contains(QStringLiteral("link")));
}

}  // namespace
