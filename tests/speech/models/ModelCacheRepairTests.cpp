#include "TestHome.h"
#include "speech/models/ModelCacheRepair.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vesk;

TEST(ModelCacheRepair, CacheFolderCandidates)
{
    test::TestHome home;
    const QString name = "com.apple.e5rt.e5bundlecache";
    const QString homeBased = home.path() + "/.cache/zz.vesk.VeskAssistant/" + name;

    // The test home's cache folder is <home>/.cache: the second and third candidates are one path.
    EXPECT_EQ(ModelCacheRepair::cacheFolders(),
              QStringList({home.cacheHome() + "/" + name, homeBased}));
    EXPECT_EQ(ModelCacheRepair::cacheFolders(QStringLiteral("/var/elsewhere")),
              QStringList({"/var/elsewhere/" + name, "/var/elsewhere/zz.vesk.VeskAssistant/" + name, homeBased}));
    EXPECT_EQ(ModelCacheRepair::cacheFolders(std::nullopt), QStringList({homeBased}));
}

TEST(ModelCacheRepair, ClearRemovesEveryExistingCacheFolder)
{
    test::TestHome home;
    EXPECT_TRUE(ModelCacheRepair::clearCaches());  // nothing to remove

    const QStringList folders = ModelCacheRepair::cacheFolders();
    ASSERT_TRUE(QDir().mkpath(folders[0] + "/bundle/deep"));
    QFile file(folders[1]);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(folders[1]).path()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString neighbour = home.cacheHome() + "/zz.vesk.VeskAssistant/keep.txt";
    QFile keep(neighbour);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();

    EXPECT_TRUE(ModelCacheRepair::clearCaches());
    for (const QString& folder : folders)
        EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    EXPECT_TRUE(QFileInfo::exists(neighbour));
}

TEST(ModelCacheRepair, FreeDiskBytesBeforeTheCacheFolderExists)
{
    test::TestHome home;
    ASSERT_FALSE(QFileInfo::exists(home.cacheHome() + "/zz.vesk.VeskAssistant"));
    const std::optional<qint64> free = ModelCacheRepair::freeDiskBytes();
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0);
}
