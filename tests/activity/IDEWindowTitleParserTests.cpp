#include "QtPrinters.h"
#include "activity/IDEWindowTitleParser.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

using IDEWindowTitleParser::ParsedTitle;

std::optional<QString> none()
{
    return std::nullopt;
}

TEST(IDEWindowTitleParser, ParsesEditorTitles)
{
    struct Case {
        QString title;
        std::optional<ParsedTitle> parsed;  // workspace, document, branch, context
    };
    const Case cases[] = {
        {QStringLiteral("● main.ts - backend (develop) - Cursor"),
         ParsedTitle{QStringLiteral("backend"), QStringLiteral("main.ts"), QStringLiteral("develop"), none()}},
        {QStringLiteral("Settings - backend - Visual Studio Code"),
         ParsedTitle{QStringLiteral("backend"), none(), none(), QStringLiteral("Settings")}},
        {QStringLiteral("backend - Cursor"), ParsedTitle{QStringLiteral("backend"), none(), none(), none()}},
        {QStringLiteral("Cursor"), std::nullopt},
        {QStringLiteral("Keyboard Shortcuts"), ParsedTitle{none(), none(), none(), QStringLiteral("Keyboard Shortcuts")}},
        // Em and en dashes separate like hyphens; a hyphen inside a name does not.
        {QStringLiteral("my-file.ts — my-app — Visual Studio Code"),
         ParsedTitle{QStringLiteral("my-app"), QStringLiteral("my-file.ts"), none(), none()}},
        {QStringLiteral("index.test.tsx – web-client (feature/a-b) – Cursor"),
         ParsedTitle{QStringLiteral("web-client"), QStringLiteral("index.test.tsx"), QStringLiteral("feature/a-b"),
                     none()}},
        // The Insiders build's name holds the separator itself.
        {QStringLiteral("main.ts - backend - Visual Studio Code - Insiders"),
         ParsedTitle{QStringLiteral("backend"), QStringLiteral("main.ts"), none(), none()}},
        {QStringLiteral("main.ts — backend — Visual Studio Code — Insiders"),
         ParsedTitle{QStringLiteral("backend"), QStringLiteral("main.ts"), none(), none()}},
        {QStringLiteral("Visual Studio Code - Insiders"), std::nullopt},
        // An opening parenthesis without its closing one is part of the workspace.
        {QStringLiteral("backend (develop - Cursor"), ParsedTitle{QStringLiteral("backend (develop"), none(), none(), none()}},
        // A second file name becomes the workspace when none is set, else it is ignored.
        {QStringLiteral("a.ts - b.ts - Code"), ParsedTitle{QStringLiteral("b.ts"), QStringLiteral("a.ts"), none(), none()}},
        {QStringLiteral("a.ts - backend - b.ts - Code"),
         ParsedTitle{QStringLiteral("backend"), QStringLiteral("a.ts"), none(), none()}},
        {QStringLiteral("• ● Terminal - Chat - backend - VSCodium"),
         ParsedTitle{QStringLiteral("Chat"), none(), none(), QStringLiteral("Terminal")}},
        {QStringLiteral(" - ● - Cursor"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IDEWindowTitleParser::parse(c.title), c.parsed) << c.title.toStdString();
}

TEST(IDEWindowTitleParser, TellsFileNames)
{
    for (const char* name : {"main.ts", "README.md", "index.test.tsx", "a.b1"})
        EXPECT_TRUE(IDEWindowTitleParser::isFileName(QString::fromUtf8(name))) << name;
    for (const char* name : {".env", "1.2", "notes.", "report.pdf (preview)", "archive.abcdefghijklm", "file.t-s", "x"})
        EXPECT_FALSE(IDEWindowTitleParser::isFileName(QString::fromUtf8(name))) << name;
}

TEST(IDEWindowTitleParser, SplitsAParentheticalOnlyWhenBothSidesHaveText)
{
    using Split = std::pair<QString, std::optional<QString>>;
    EXPECT_EQ(IDEWindowTitleParser::splitParenthetical(QStringLiteral("backend (develop)")),
              Split(QStringLiteral("backend"), QStringLiteral("develop")));
    EXPECT_EQ(IDEWindowTitleParser::splitParenthetical(QStringLiteral("app (v2) (main)")),
              Split(QStringLiteral("app (v2)"), QStringLiteral("main")));
    EXPECT_EQ(IDEWindowTitleParser::splitParenthetical(QStringLiteral("(develop)")),
              Split(QStringLiteral("(develop)"), std::nullopt));
    EXPECT_EQ(IDEWindowTitleParser::splitParenthetical(QStringLiteral("backend ( )")),
              Split(QStringLiteral("backend ( )"), std::nullopt));
}

TEST(IDEWindowTitleParser, RecognisesTheSupportedEditors)
{
    struct Case {
        QString bundleID, appName;
        bool supported;
    };
    const Case cases[] = {
        {QStringLiteral("com.todesktop.230313mzl4w4u92"), QStringLiteral("Whatever"), true},
        {QStringLiteral("com.microsoft.VSCode"), QStringLiteral("Code"), true},
        {QStringLiteral("com.microsoft.VSCodeInsiders"), QStringLiteral("Code - Insiders"), true},
        {QStringLiteral("com.vscodium"), QStringLiteral("VSCodium"), true},
        {QStringLiteral("org.example.vscodium"), QStringLiteral("VSCodium"), false},
        {QStringLiteral("org.example"), QStringLiteral("CODE"), true},
        {QStringLiteral("org.example"), QStringLiteral("Cursor"), true},
        {QStringLiteral("org.example"), QStringLiteral("Visual Studio Code - Insiders"), true},
        {QStringLiteral("org.gnome.gedit"), QStringLiteral("gedit"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IDEWindowTitleParser::isSupportedEditor(c.bundleID, c.appName), c.supported)
            << c.bundleID.toStdString() << " " << c.appName.toStdString();
}

}  // namespace
}  // namespace vesk
