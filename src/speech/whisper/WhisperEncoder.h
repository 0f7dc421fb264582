#pragma once

#include <cstdint>
#include <functional>
#include <stop_token>
#include <vector>

namespace vesk {

class ComputePool;
class WhisperModel;

// The audio encoder: two convolutions with GELU (the second halves the frame rate), the position embedding, the
// pre-norm transformer blocks and a final normalisation.
namespace WhisperEncoder {

// `features` is [frames × melBins] (time-major); `frames` is even and at most two per encoder position. Returns
// [frames / 2 × width]: the audio states the decoder attends to. Fewer frames than a full window use the first
// positions of the embedding, which is how a reduced context encodes only what the audio needs.
std::vector<float> encode(const WhisperModel& model, ComputePool& pool, const std::vector<float>& features, int frames);

// The working arrays of an encoding, for a caller that encodes again and again (a live chunk every few seconds):
// kept from call to call, they are allocated by the first call and grown only by a longer one. Every call writes
// all it reads, so what a longer call left behind never shows.
struct Workspace {
    std::vector<float> normed, q, k, v, hidden, states;
};

// The same into `workspace.states`, which it returns. `stop` is asked before every layer (a full window's
// layer is a fraction of a second): once it is requested, the encoding throws WhisperRecognitionAbandoned there.
const std::vector<float>& encode(const WhisperModel& model, ComputePool& pool, const std::vector<float>& features, int frames,
                                 Workspace& workspace, const std::stop_token& stop = {});

// FLOPs of one `encode` of `frames` frames, for throughput figures.
double floatingPointOperations(const WhisperModel& model, int frames);

}  // namespace WhisperEncoder
}  // namespace vesk
