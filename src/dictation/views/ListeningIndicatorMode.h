#pragma once

namespace vesk {

// What the listening pill says a dictation is doing, in the order a dictation passes through them.
enum class ListeningIndicatorMode { loadingModel, preparingMic, listening, transcribing };

}  // namespace vesk
