#pragma once

#include "PinnedLengthRecognizer.h"

#include <QByteArray>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <functional>
#include <memory>

namespace vesk {
class WhisperTranscriptionEngine;
}

namespace vesk::bench {

// Runs the event loop until `done` holds; a timer wakes the wait, so a condition no event announces is still seen.
void pumpUntil(const std::function<bool()>& done);

// Loads the engine, running the event loop until it is loaded; throws what the load threw.
void loadEngine(WhisperTranscriptionEngine& engine);
// An engine of the small.en variant on the random-weight small.en checkpoint, over pinned recognisers of `threads`
// threads; not loaded yet.
std::unique_ptr<WhisperTranscriptionEngine> smallEnEngine(int threads, bool forceFullWindow, RecognitionStats& stats);
// The same for the multilingual meeting model's variant on its random-weight checkpoint, made as the session makes
// its meeting engine.
std::unique_ptr<WhisperTranscriptionEngine> meetingModelEngine(int threads, bool forceFullWindow, RecognitionStats& stats);

// `seconds` of speech-level audio as the capture and dictation deliver it: 16 kHz, 16-bit little-endian.
QByteArray speechPcm(double seconds, std::uint32_t seed);

// The CPUs the process may use and the 1-minute load average, as counters: what the machine gave the figures.
void reportMachine(benchmark::State& state);

}  // namespace vesk::bench
