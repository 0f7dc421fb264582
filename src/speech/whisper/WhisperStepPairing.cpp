#include "speech/whisper/WhisperStepPairing.h"

#include "speech/whisper/ComputePool.h"
#include "speech/whisper/TensorOps.h"
#include "speech/whisper/WhisperTextDecoder.h"

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

namespace vesk {

namespace {

// Products of up to this many rows compute each row by itself, so a row comes out of a batch exactly as alone.
constexpr std::int64_t largestBatchRows = TensorOps::vectorRows;

}  // namespace

struct WhisperStepPairing::Request {
    WhisperTextDecoder::Step step;
    bool done = false;
    std::exception_ptr failure;
};

std::shared_ptr<WhisperStepPairing> WhisperStepPairing::shared(const WhisperModel& model, ComputePool& pool)
{
    static std::mutex lock;
    static std::map<std::pair<const WhisperModel*, const ComputePool*>, std::weak_ptr<WhisperStepPairing>> pairings;
    std::lock_guard guard(lock);
    if (auto pairing = pairings[{&model, &pool}].lock())
        return pairing;
    // Models and pools come and go with the recognisers; so do the pairings of theirs that nobody holds.
    std::erase_if(pairings, [](const auto& entry) { return entry.second.expired(); });
    auto pairing = std::make_shared<WhisperStepPairing>(pool);
    pairings[{&model, &pool}] = pairing;
    return pairing;
}

WhisperStepPairing::WhisperStepPairing(ComputePool& pool) : m_pool(pool)
{
}

WhisperStepPairing::Member::Member(WhisperStepPairing& pairing) : m_pairing(pairing)
{
    std::lock_guard guard(m_pairing.m_lock);
    ++m_pairing.m_members;
}

WhisperStepPairing::Member::~Member()
{
    {
        std::lock_guard guard(m_pairing.m_lock);
        --m_pairing.m_members;
    }
    // A member that waited for this one's next token runs without it now.
    m_pairing.m_changed.notify_all();
}

void WhisperStepPairing::runTogether(const std::vector<Request*>& requests)
{
    std::vector<WhisperTextDecoder::Step> steps;
    for (Request* request : requests)
        steps.push_back(request->step);
    try {
        WhisperTextDecoder::advanceTogether(steps);
        return;
    } catch (...) {
        // A step fails before it changes anything; alone, each decoder meets its own fate.
    }
    for (std::size_t i = 0; i < requests.size(); ++i) {
        try {
            WhisperTextDecoder::advanceTogether({&steps[i], 1});
        } catch (...) {
            requests[i]->failure = std::current_exception();
        }
    }
}

std::uint64_t WhisperStepPairing::jointSteps() const
{
    std::lock_guard guard(m_lock);
    return m_jointSteps;
}

const std::vector<float>& WhisperStepPairing::step(WhisperTextDecoder& decoder, const QList<int>& tokens,
                                                   const std::vector<int>& logitRows)
{
    Request mine;
    mine.step = {&decoder, {tokens.constData(), static_cast<std::size_t>(tokens.size())}, logitRows};
    std::unique_lock guard(m_lock);
    m_posted.push_back(&mine);
    m_changed.notify_all();
    for (;;) {
        if (mine.done)
            break;
        if (!m_running && std::ssize(m_posted) >= m_members) {
            // The earliest requests whose rows (and logit rows) fit together; the first always goes, however many
            // rows it has.
            auto taken = m_posted.begin();
            std::int64_t rows = 0;
            std::int64_t logitRows = 0;
            const auto fits = [&](const Request* r) {
                return rows + std::ssize(r->step.tokens) <= largestBatchRows && logitRows + std::ssize(r->step.logitRows) <= largestBatchRows;
            };
            do {
                rows += std::ssize((*taken)->step.tokens);
                logitRows += std::ssize((*taken)->step.logitRows);
                ++taken;
            } while (taken != m_posted.end() && fits(*taken));
            std::vector<Request*> batch(m_posted.begin(), taken);
            m_posted.erase(m_posted.begin(), taken);
            m_running = true;
            guard.unlock();
            runTogether(batch);
            guard.lock();
            m_running = false;
            if (batch.size() > 1)
                ++m_jointSteps;
            for (Request* request : batch)
                request->done = true;
            m_changed.notify_all();
            continue;
        }
        const ComputePool::Vacancy waiting(m_pool);
        m_changed.wait(guard);
    }
    if (mine.failure)
        std::rethrow_exception(mine.failure);
    return decoder.logits();
}

}  // namespace vesk
