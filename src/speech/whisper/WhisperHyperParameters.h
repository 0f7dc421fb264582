#pragma once

#include <QString>

namespace vesk {

// The sizes of one Whisper model, read from the checkpoint's config.json (the published field names).
struct WhisperHyperParameters {
    int melBins = 80;            // num_mel_bins
    int audioContext = 1500;     // max_source_positions: encoder positions of a full 30 s window
    int modelWidth = 0;          // d_model (encoder and decoder)
    int encoderLayers = 0;
    int encoderHeads = 0;
    int encoderFfn = 0;
    int decoderLayers = 0;
    int decoderHeads = 0;
    int decoderFfn = 0;
    int vocabularySize = 0;
    int textContext = 448;       // max_target_positions

    // Throws WhisperModelError naming `path` when the file is missing, malformed or describes an impossible model.
    static WhisperHyperParameters read(const QString& path);

    bool operator==(const WhisperHyperParameters&) const = default;
};

}  // namespace vesk
