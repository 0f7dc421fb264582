#pragma once

#include "core/Async.h"
#include "meeting/live/MeetingDrain.h"

#include <memory>
#include <optional>

namespace vesk {

class WhisperStreamProcessor;

// Samples of each stream's last stretch that no recogniser saw.
struct UnattachedSamples {
    qint64 me = 0;
    qint64 them = 0;
};

// The live path's two recognisers after Stop, with the system-audio result chain the stop handed over: what the
// drain flushes, counts and cancels. Either recogniser may be missing (its stream never attached).
class StoppedLiveRecognizers final : public StoppedRecognizers {
public:
    StoppedLiveRecognizers(std::shared_ptr<WhisperStreamProcessor> me, std::shared_ptr<WhisperStreamProcessor> them,
                           std::optional<SharedTask<>> themChain, UnattachedSamples unattached,
                           SavedAudioPositions baseOffsets);

    QCoro::Task<> flush() override;
    DrainCounters counters() const override;
    SavedAudioPositions positions() const override;
    void cancel() override;
    QCoro::Task<> drainResultChain() override;

private:
    std::shared_ptr<WhisperStreamProcessor> m_me;
    std::shared_ptr<WhisperStreamProcessor> m_them;
    std::optional<SharedTask<>> m_themChain;
    UnattachedSamples m_unattached;
    SavedAudioPositions m_baseOffsets;  // where the recognisers' sample 0 lies in the saved files
};

}  // namespace vesk
