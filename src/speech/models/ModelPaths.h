#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace vesk::ModelPaths {

// Where the on-device models live and when a folder counts as a usable model. Nothing is cached: every call looks
// at the file system again, so a model that appears or disappears is noticed at the next check. Found folders are
// remembered in the settings store and used where they lie; nothing is copied or moved.

inline constexpr auto meetingVariant = "large-v3-v20240930_turbo";
inline constexpr auto dictationVariant = "small.en";
inline constexpr auto variantFolderPrefix = "openai_whisper-";

// The repositories whose downloads lay out "models/<organisation>/<name>" below the models root.
inline constexpr auto speechRepositoryOrganisation = "openai";
inline constexpr auto speechRepositoryName = "whisper";
inline constexpr auto speakerRepositoryOrganisation = "vesk";
inline constexpr auto speakerRepositoryName = "speaker-diarization";

// The three parts a speech-model variant folder must hold, each as "<name>.mlmodelc" or "<name>.mlpackage".
QStringList speechModelComponents();
// The three compiled models a speaker folder must hold, relative to that folder.
QStringList speakerModelFiles();

QString applicationSupportFolder(const QString& component);
QString modelsRoot();
QString speechRepositoryFolder();
// The same folder below another download base (a fetch's own folder).
QString speechRepositoryFolderIn(const QString& base);
QString defaultSpeechModelFolder(const QString& variant);
QString defaultSpeakerModelFolder();
QString legacySpeechFolder();
// Model roots of earlier sandboxed builds, current identity first, then the former one.
QStringList legacyContainerModelRoots();

std::optional<QString> meetingModelFolder();
std::optional<QString> dictationModelFolder();
std::optional<QString> speakerModelFolder();

// Resolves all three models and remembers each found folder in the settings store.
void resolveAll();

// Building blocks of the resolvers.
bool folderNameMatchesVariant(const QString& folder, const QString& variant);
bool isSpeechModelFolder(const QString& folder, const QString& variant);
bool isSpeakerModelFolderComplete(const QString& folder);
std::optional<QString> resolveSpeechModelFolder(const QString& variant, const std::optional<QString>& rememberedPath);
std::optional<QString> findSpeechModelFolder(const QString& root, const QString& variant);
std::optional<QString> findSpeakerModelFolder(const QString& root);

}  // namespace vesk::ModelPaths
