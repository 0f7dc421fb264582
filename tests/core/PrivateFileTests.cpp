#include "PlantedLink.h"
#include "TestHome.h"
#include "core/AppPaths.h"
#include "core/JsonFile.h"
#include "core/PrivateFile.h"
#include "core/RecordStoreFile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

const QByteArray outsideBytes = R"([{"id":"outside"}])";

class PrivateFileTest : public ::testing::Test {
protected:
    QString place() const { return *RecordStoreFile::folder(QStringLiteral("Store")) + QStringLiteral("/store.json"); }
    QString outside() const { return home.path() + QStringLiteral("/outside.json"); }

    test::TestHome home;
};

// Every way our files are read and written, against a link planted at the file's place: nothing reads the file
// outside, nothing writes to it, and a write replaces the link with a file of ours.
TEST_F(PrivateFileTest, ALinkAtTheFilesPlaceIsNeitherReadNorWrittenThrough)
{
    struct Case {
        const char* name;
        std::function<void(const QString&)> use;
        bool replacesTheLink;
    };
    const QByteArray mine = R"([{"id":"mine"}])";
    const Case cases[] = {
        {"read", [](const QString& path) { EXPECT_EQ(PrivateFile::read(path), std::nullopt); }, false},
        {"last byte", [](const QString& path) { EXPECT_EQ(PrivateFile::lastByte(path), std::nullopt); }, false},
        {"regular file", [](const QString& path) { EXPECT_FALSE(PrivateFile::isRegularFile(path)); }, false},
        {"append", [&](const QString& path) { EXPECT_FALSE(PrivateFile::append(path, mine)); }, false},
        {"make private", [](const QString& path) { EXPECT_FALSE(PrivateFile::makePrivate(path)); }, false},
        {"record store read",
         [](const QString& path) {
             EXPECT_TRUE((RecordStoreFile::readArray<QString>(path, [](const QJsonObject& o) {
                             return std::optional(o.value("id").toString());
                         })).isEmpty());
         },
         false},
        {"JSON read", [](const QString& path) { EXPECT_THROW(JsonFile::read(path), JsonFileError); }, false},
        {"write", [&](const QString& path) { EXPECT_TRUE(PrivateFile::write(path, mine)); }, true},
        {"JSON write", [&](const QString& path) { JsonFile::writeBytes(path, mine); }, true},
        {"record store write", [&](const QString& path) { RecordStoreFile::writeArray(path, QJsonArray{}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::PlantedLink link(place(), outside(), outsideBytes);
        ASSERT_TRUE(link.planted());
        c.use(place());
        EXPECT_TRUE(link.outsideUntouched());
        EXPECT_EQ(QFileInfo(place()).isSymLink(), !c.replacesTheLink);
    }
}

TEST_F(PrivateFileTest, WriteReplacesWholeAndLeavesNoTemporaryFile)
{
    ASSERT_TRUE(PrivateFile::write(place(), "first"));
    ASSERT_TRUE(PrivateFile::write(place(), "second"));
    EXPECT_EQ(PrivateFile::read(place()), QByteArray("second"));
    EXPECT_EQ(PrivateFile::lastByte(place()), 'd');
    EXPECT_EQ(QDir(QFileInfo(place()).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"store.json"});
    EXPECT_EQ(PrivateFile::read(place(), 5), std::nullopt) << "longer than the limit";
    EXPECT_FALSE(PrivateFile::write(home.path() + QStringLiteral("/no/such/folder/file"), "x"));
}

}  // namespace
