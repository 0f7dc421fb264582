#include "speech/whisper/WhisperHyperParameters.h"

#include "core/JsonInteger.h"
#include "speech/whisper/WhisperCheckpointFiles.h"
#include "speech/whisper/WhisperError.h"

#include <QJsonObject>
#include <limits>

namespace vesk {

WhisperHyperParameters WhisperHyperParameters::read(const QString& path)
{
    const QJsonObject config = WhisperCheckpointFiles::readJsonObject(path);
    const auto integer = [&](const char* key) {
        const auto number = jsonInteger(config.value(QLatin1String(key)), 1, std::numeric_limits<int>::max());
        if (!number)
            throw WhisperModelError(QStringLiteral("The model file %1 lacks a valid \"%2\".").arg(path, QLatin1String(key)));
        return static_cast<int>(*number);
    };
    WhisperHyperParameters p;
    p.melBins = integer("num_mel_bins");
    p.audioContext = integer("max_source_positions");
    p.modelWidth = integer("d_model");
    p.encoderLayers = integer("encoder_layers");
    p.encoderHeads = integer("encoder_attention_heads");
    p.encoderFfn = integer("encoder_ffn_dim");
    p.decoderLayers = integer("decoder_layers");
    p.decoderHeads = integer("decoder_attention_heads");
    p.decoderFfn = integer("decoder_ffn_dim");
    p.vocabularySize = integer("vocab_size");
    p.textContext = integer("max_target_positions");
    if (p.modelWidth % p.encoderHeads != 0 || p.modelWidth % p.decoderHeads != 0)
        throw WhisperModelError(QStringLiteral("The model file %1 gives a width that its attention heads do not divide.").arg(path));
    return p;
}

}  // namespace vesk
