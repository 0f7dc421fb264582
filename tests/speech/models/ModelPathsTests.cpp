#include "TestHome.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "speech/models/ModelPaths.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Creates `path` as a folder, or as an empty file when `asFile` is set.
void touch(const QString& path, bool asFile = false)
{
    if (asFile) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    } else {
        ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
    }
}

// A variant folder with its three components, each in the given form.
QString makeVariant(const QString& folder, const QStringList& suffixes = {".mlmodelc", ".mlmodelc", ".mlmodelc"})
{
    const QStringList components = ModelPaths::speechModelComponents();
    for (int i = 0; i < components.size(); ++i)
        touch(folder + "/" + components[i] + suffixes[i]);
    return folder;
}

QString makeSpeakerFolder(const QString& folder)
{
    for (const QString& file : ModelPaths::speakerModelFiles())
        touch(folder + "/" + file);
    return folder;
}

std::optional<QString> stored(const char* key)
{
    return SettingsStore::stringValue(key);
}

class ModelPathsTest : public ::testing::Test {
protected:
    test::TestHome home;
    QString containerRoot(int index) const { return ModelPaths::legacyContainerModelRoots().at(index); }
};

}  // namespace

TEST(ModelPathsNames, VariantFolderNames)
{
    const struct {
        const char* folder;
        const char* variant;
        bool matches;
    } cases[] = {
        {"/x/openai_whisper-small.en", "small.en", true},
        {"/x/openai_whisper-small.en_217MB", "small.en", true},
        {"/x/openai_whisper-small.en2", "small.en", false},
        {"/x/openai_whisper-small", "small.en", false},
        {"/x/whisper-small.en", "small.en", false},
        {"/x/openai_whisper-large-v3-v20240930_turbo", "large-v3-v20240930_turbo", true},
        {"/x/openai_whisper-large-v3", "large-v3-v20240930_turbo", false},
        {"/openai_whisper-small.en/other", "small.en", false},
        {"/x/openai_whisper-small.en/", "small.en", true},
        {"/x/openai_whisper-small.en_217MB//", "small.en", true},
        {"/x/openai_whisper-small.en/.", "small.en", true},
        {"/x/openai_whisper-small.en/other/..", "small.en", true},
        {"/x/openai_whisper-small/", "small.en", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ModelPaths::folderNameMatchesVariant(c.folder, c.variant), c.matches) << c.folder;
}

TEST_F(ModelPathsTest, LocationsFollowTheDataFolder)
{
    const QString data = home.dataHome();
    EXPECT_EQ(ModelPaths::modelsRoot(), data + "/OnDeviceModels");
    EXPECT_EQ(ModelPaths::defaultSpeechModelFolder("small.en"),
              data + "/OnDeviceModels/models/openai/whisper/openai_whisper-small.en");
    EXPECT_EQ(ModelPaths::legacySpeechFolder(), data + "/WhisperModels");
    EXPECT_EQ(ModelPaths::legacyContainerModelRoots(),
              QStringList({home.path() + "/Library/Containers/zz.vesk.VeskAssistant/Data/Library/Application Support/OnDeviceModels",
                           home.path() + "/Library/Containers/zz.dovrin.DoviAssistant/Data/Library/Application Support/OnDeviceModels"}));
}

TEST_F(ModelPathsTest, ComponentsMayBeCompiledModelsPackagesOrFiles)
{
    const QString root = home.path() + "/c";
    const QString mixed = makeVariant(root + "/a/openai_whisper-small.en", {".mlmodelc", ".mlpackage", ".mlmodelc"});
    EXPECT_TRUE(ModelPaths::isSpeechModelFolder(mixed, "small.en"));

    const QString files = root + "/b/openai_whisper-small.en";
    for (const QString& component : ModelPaths::speechModelComponents())
        touch(files + "/" + component + ".mlpackage", true);
    EXPECT_TRUE(ModelPaths::isSpeechModelFolder(files, "small.en"));

    const QString missing = root + "/c/openai_whisper-small.en";
    touch(missing + "/MelSpectrogram.mlmodelc");
    touch(missing + "/AudioEncoder.mlmodelc");
    touch(missing + "/TextDecoder.bin");
    EXPECT_FALSE(ModelPaths::isSpeechModelFolder(missing, "small.en"));
    // Complete contents under a name of another variant do not count.
    EXPECT_FALSE(ModelPaths::isSpeechModelFolder(mixed, "large-v3-v20240930_turbo"));
}

TEST_F(ModelPathsTest, RememberedFolderWinsWhenItPasses)
{
    const QString elsewhere = makeVariant(home.path() + "/elsewhere/openai_whisper-small.en_217MB");
    makeVariant(ModelPaths::defaultSpeechModelFolder("small.en"));
    SettingsStore::setValue(SettingsKeys::dictationWhisperModelFolder, elsewhere);
    EXPECT_EQ(ModelPaths::dictationModelFolder(), elsewhere);
    // Given with a trailing slash, as a file chooser or a hand-edited setting may, it is the same folder.
    SettingsStore::setValue(SettingsKeys::dictationWhisperModelFolder, elsewhere + "/");
    const std::optional<QString> remembered = ModelPaths::dictationModelFolder();
    ASSERT_TRUE(remembered.has_value());
    EXPECT_EQ(QDir::cleanPath(*remembered), elsewhere);
}

TEST_F(ModelPathsTest, RememberedFolderWithWrongNameFallsBackToTheDefault)
{
    const QString wrong = makeVariant(home.path() + "/elsewhere/openai_whisper-large-v3");
    const QString fallback = makeVariant(ModelPaths::defaultSpeechModelFolder(ModelPaths::meetingVariant));
    SettingsStore::setValue(SettingsKeys::whisperModelFolder, wrong);
    EXPECT_EQ(ModelPaths::meetingModelFolder(), fallback);
    // The stale remembered path stays until a resolution stores another one.
    EXPECT_EQ(stored(SettingsKeys::whisperModelFolder), wrong);
    ModelPaths::resolveAll();
    EXPECT_EQ(stored(SettingsKeys::whisperModelFolder), fallback);
}

TEST_F(ModelPathsTest, SearchOrderAcrossRoots)
{
    // Each row places copies of the dictation model in some of the roots; the resolver must pick the first root
    // in its order: models root, legacy folder, current container, former container.
    const QString modelsRoot = ModelPaths::modelsRoot();
    const QString legacy = ModelPaths::legacySpeechFolder();
    const struct {
        const char* name;
        QStringList roots;
        int expected;  // index into roots, -1 for none
    } cases[] = {
        {"models root, deep below another repository", {modelsRoot + "/models/someone/else/x"}, 0},
        {"legacy folder at any depth", {legacy + "/any/depth"}, 0},
        {"former container only", {containerRoot(1)}, 0},
        {"both containers: the current identity wins", {containerRoot(1), containerRoot(0)}, 1},
        {"legacy before containers", {containerRoot(0), legacy}, 1},
        {"models root before legacy", {legacy, modelsRoot + "/deep"}, 1},
        {"nothing anywhere", {}, -1},
    };
    for (const auto& c : cases) {
        test::TestHome caseHome;
        QStringList folders;
        for (const QString& root : c.roots) {
            // Re-anchor each root in this case's own home.
            QString path = root;
            path.replace(home.path(), caseHome.path());
            folders << makeVariant(path + "/openai_whisper-small.en");
        }
        const std::optional<QString> found = ModelPaths::dictationModelFolder();
        if (c.expected < 0) {
            EXPECT_FALSE(found.has_value()) << c.name;
        } else {
            EXPECT_EQ(found, folders[c.expected]) << c.name;
        }
    }
}

TEST_F(ModelPathsTest, ResolveAllAdoptsModelsWhereTheyLie)
{
    const QString meeting = makeVariant(containerRoot(1) + "/models/openai/whisper/openai_whisper-large-v3-v20240930_turbo");
    const QString dictation = makeVariant(ModelPaths::legacySpeechFolder() + "/a/b/openai_whisper-small.en");
    const QString speaker = makeSpeakerFolder(ModelPaths::defaultSpeakerModelFolder());
    ModelPaths::resolveAll();
    EXPECT_EQ(stored(SettingsKeys::whisperModelFolder), meeting);
    EXPECT_EQ(stored(SettingsKeys::dictationWhisperModelFolder), dictation);
    EXPECT_EQ(stored(SettingsKeys::speakerModelFolder), speaker);
    // Nothing was copied or moved.
    EXPECT_FALSE(QFileInfo::exists(ModelPaths::defaultSpeechModelFolder("small.en")));
    EXPECT_TRUE(QFileInfo::exists(dictation));
}

TEST_F(ModelPathsTest, ResolveAllKeepsKeysOfModelsNotFound)
{
    SettingsStore::setValue(SettingsKeys::dictationWhisperModelFolder, QStringLiteral("/gone/openai_whisper-small.en"));
    ModelPaths::resolveAll();
    EXPECT_EQ(stored(SettingsKeys::dictationWhisperModelFolder), QStringLiteral("/gone/openai_whisper-small.en"));
    EXPECT_FALSE(stored(SettingsKeys::whisperModelFolder).has_value());
    EXPECT_FALSE(stored(SettingsKeys::speakerModelFolder).has_value());
}

TEST_F(ModelPathsTest, SpeakerFolderResolution)
{
    // Remembered first, then the default folder, then a search below the models root.
    EXPECT_FALSE(ModelPaths::speakerModelFolder().has_value());

    const QString searched = makeSpeakerFolder(ModelPaths::modelsRoot() + "/models/other/speakers");
    EXPECT_EQ(ModelPaths::speakerModelFolder(), searched);

    const QString fallback = makeSpeakerFolder(ModelPaths::defaultSpeakerModelFolder());
    EXPECT_EQ(ModelPaths::speakerModelFolder(), fallback);

    const QString remembered = makeSpeakerFolder(home.path() + "/mine");
    SettingsStore::setValue(SettingsKeys::speakerModelFolder, remembered);
    EXPECT_EQ(ModelPaths::speakerModelFolder(), remembered);
}

TEST_F(ModelPathsTest, SpeakerModelsNeedEveryCompiledModel)
{
    const QString folder = home.path() + "/speakers";
    const QStringList files = ModelPaths::speakerModelFiles();
    touch(folder + "/" + files[0]);
    touch(folder + "/" + files[1]);
    QString package = folder + "/" + files[2];
    package.replace(".mlmodelc", ".mlpackage");
    touch(package);
    EXPECT_FALSE(ModelPaths::isSpeakerModelFolderComplete(folder));
    touch(folder + "/" + files[2]);
    EXPECT_TRUE(ModelPaths::isSpeakerModelFolderComplete(folder));
}

TEST_F(ModelPathsTest, SpeakerModelsInContainersAreNotFound)
{
    makeSpeakerFolder(containerRoot(0) + "/models/vesk/speaker-diarization");
    makeSpeakerFolder(ModelPaths::legacySpeechFolder() + "/speakers");
    EXPECT_FALSE(ModelPaths::speakerModelFolder().has_value());
}

TEST_F(ModelPathsTest, HiddenFoldersAreNotSearched)
{
    makeVariant(ModelPaths::modelsRoot() + "/.partial/openai_whisper-small.en");
    EXPECT_FALSE(ModelPaths::dictationModelFolder().has_value());
}
