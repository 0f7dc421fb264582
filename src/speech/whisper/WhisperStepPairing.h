#pragma once

#include <QList>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk {

class ComputePool;
class WhisperModel;
class WhisperTextDecoder;

// Runs the steps of decodings that go on at the same time (a meeting's two live streams) as one step: a step of a
// few tokens reads every weight of the decoder and does little with it, so two decoders' tokens together cost far
// less than two steps one after the other. Each decoding that joins is a member until its last token; a step waits
// until every member has posted its next tokens (or left), then one of the waiting threads runs them all, as many as
// fit in one step whose rows are each computed by themselves. A waiting thread leaves its share of the pool to the
// others meanwhile (ComputePool::Vacancy). A lone decoding is never held up: with one member, its step runs at once.
class WhisperStepPairing {
public:
    explicit WhisperStepPairing(ComputePool& pool);

    // The pairing of all decoders of `model` on `pool`, alive while anyone holds it.
    static std::shared_ptr<WhisperStepPairing> shared(const WhisperModel& model, ComputePool& pool);

    // A decoding that joins from its construction to its destruction.
    class Member {
    public:
        explicit Member(WhisperStepPairing& pairing);
        ~Member();
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;

    private:
        WhisperStepPairing& m_pairing;
    };

    // Runs `tokens` on `decoder` (whose decoding is a member), with the other members' steps when they are ready,
    // and returns the decoder's logits: exactly what `decoder.advance(tokens, logitRows)` gives. Throws as that does.
    const std::vector<float>& step(WhisperTextDecoder& decoder, const QList<int>& tokens, const std::vector<int>& logitRows);

    // How many steps so far ran two or more decoders together.
    std::uint64_t jointSteps() const;

private:
    struct Request;
    void runTogether(const std::vector<Request*>& requests);

    ComputePool& m_pool;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int m_members = 0;
    bool m_running = false;
    std::uint64_t m_jointSteps = 0;
    std::vector<Request*> m_posted;
};

}  // namespace vesk
