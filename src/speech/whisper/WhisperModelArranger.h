#pragma once

#include <QString>
#include <QStringList>

namespace vesk::WhisperModelArranger {

// The tokenizer files a checkpoint folder offers, in the form the arrangement copies: vocab.json + merges.txt
// (+ added_tokens.json when present), or else tokenizer.json. Empty when neither form is complete.
QStringList tokenizerFiles(const QString& checkpointFolder);

// Builds a variant folder at `variantFolder` (which must not exist) from the published checkpoint files in
// `checkpointFolder`: MelSpectrogram.mlmodelc (front-end settings and the mel filter bank), AudioEncoder.mlmodelc
// (configuration and the encoder's tensors) and TextDecoder.mlmodelc (configuration, the decoder's tensors,
// tokenizer and generation settings). The weights are split by streaming, never loaded whole. Throws
// WhisperModelError naming the file at fault.
void arrange(const QString& checkpointFolder, const QString& variantFolder);

}  // namespace vesk::WhisperModelArranger
