#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace vesk::WhisperCheckpointFiles {

// Files of a published checkpoint, as the model hub serves them.
inline constexpr auto configFile = "config.json";
inline constexpr auto generationConfigFile = "generation_config.json";
inline constexpr auto preprocessorConfigFile = "preprocessor_config.json";
inline constexpr auto weightsFile = "model.safetensors";
inline constexpr auto vocabularyFile = "vocab.json";
inline constexpr auto mergesFile = "merges.txt";
inline constexpr auto addedTokensFile = "added_tokens.json";
inline constexpr auto tokenizerFile = "tokenizer.json";

// What the installed variant folder adds: the front end's filter bank, kept beside its settings.
inline constexpr auto melFiltersFile = "mel_filters.safetensors";
inline constexpr auto melFiltersTensor = "mel_filters";

// The three components of a variant folder ("openai_whisper-<variant>/<component>.mlmodelc/").
inline constexpr auto melComponent = "MelSpectrogram";
inline constexpr auto encoderComponent = "AudioEncoder";
inline constexpr auto decoderComponent = "TextDecoder";
inline constexpr auto compiledSuffix = ".mlmodelc";
inline constexpr auto packageSuffix = ".mlpackage";
inline constexpr auto variantFolderPrefix = "openai_whisper-";

// Tensor name prefixes that decide which component a checkpoint tensor belongs to.
inline constexpr auto encoderTensorPrefix = "model.encoder.";
inline constexpr auto decoderTensorPrefix = "model.decoder.";
inline constexpr auto outputProjectionTensor = "proj_out.weight";

// The component's folder inside a variant folder: the compiled form when present, else the package form, else
// (for error messages) the compiled form's path.
QString componentFolder(const QString& variantFolder, const char* component);

// The whole file; throws WhisperModelError naming the file when it is missing or unreadable.
QByteArray readFile(const QString& path);
// A JSON object file; throws WhisperModelError naming the file when it is missing or not a JSON object.
QJsonObject readJsonObject(const QString& path);

}  // namespace vesk::WhisperCheckpointFiles
