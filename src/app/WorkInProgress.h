#pragma once

#include <QCoroTask>

namespace vesk {

// Work that must not be lost when the program ends: a meeting being recorded or finished, a dictation being
// transcribed. The application implements it over the session and the dictation service.
class WorkInProgress {
public:
    virtual ~WorkInProgress() = default;

    virtual bool hasWorkToFinish() const = 0;
    // Finishes the work, or saves it so that the next start can take it up. Ends when everything is on disk.
    virtual QCoro::Task<> finishWork() = 0;
    // The wait for `finishWork` ran out and the program leaves without it: what the finishing has not yet saved is
    // put on disk as it stood before the finishing began, so that the next start can take it up. Returns once it
    // is on disk.
    virtual void giveUp() {}
};

}  // namespace vesk
