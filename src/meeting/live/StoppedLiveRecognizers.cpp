#include "meeting/live/StoppedLiveRecognizers.h"

#include "speech/WhisperStreamProcessor.h"

namespace vesk {

StoppedLiveRecognizers::StoppedLiveRecognizers(std::shared_ptr<WhisperStreamProcessor> me,
                                               std::shared_ptr<WhisperStreamProcessor> them,
                                               std::optional<SharedTask<>> themChain, UnattachedSamples unattached,
                                               SavedAudioPositions baseOffsets)
    : m_me(std::move(me))
    , m_them(std::move(them))
    , m_themChain(std::move(themChain))
    , m_unattached(unattached)
    , m_baseOffsets(baseOffsets)
{
}

SavedAudioPositions StoppedLiveRecognizers::positions() const
{
    SavedAudioPositions positions = m_baseOffsets;
    if (m_me)
        positions.me += m_me->transcribedPosition();
    if (m_them)
        positions.them += m_them->transcribedPosition();
    return positions;
}

QCoro::Task<> StoppedLiveRecognizers::flush()
{
    // Copies: the drain may abandon this wait and let go of the recognisers while a finish still runs.
    const std::shared_ptr<WhisperStreamProcessor> me = m_me;
    const std::shared_ptr<WhisperStreamProcessor> them = m_them;
    if (me)
        co_await me->finish();
    if (them)
        co_await them->finish();
}

DrainCounters StoppedLiveRecognizers::counters() const
{
    DrainCounters counters;
    if (m_me) {
        counters.meTranscribed = m_me->completedSampleCount();
        counters.meDropped = m_me->droppedSampleCount();
        counters.mePending = m_me->backlogSamples();
    }
    if (m_them) {
        counters.themTranscribed = m_them->completedSampleCount();
        counters.themDropped = m_them->droppedSampleCount();
        counters.themPending = m_them->backlogSamples();
    }
    counters.meUnattached = m_unattached.me;
    counters.themUnattached = m_unattached.them;
    return counters;
}

void StoppedLiveRecognizers::cancel()
{
    for (const auto& processor : {m_me, m_them})
        if (processor)
            processor->cancel();
}

QCoro::Task<> StoppedLiveRecognizers::drainResultChain()
{
    const std::optional<SharedTask<>> chain = m_themChain;
    if (!chain)
        co_return;
    try {
        co_await chain->result();
    } catch (...) {
        // A failed link committed nothing; the drain goes on with what the transcript holds.
    }
    chain->cancel();
}

}  // namespace vesk
