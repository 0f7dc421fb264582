#pragma once

#include <QString>
#include <optional>

namespace vesk::bench {

// Transcribes a WAV file with an installed checkpoint (the one the application would find for `variant`, or the
// folder given) and prints each window's text and the real-time factor.
struct CheckpointRun {
    QString wav;
    QString modelFolder;  // empty: the installed variant
    QString variant;
    int threads = 0;      // 0: every core
};

// The text of all windows, or nothing after printing why it could not run.
std::optional<QString> runCheckpoint(const CheckpointRun& run);

// The same run on a tiny random checkpoint and a generated WAV, checked against transcribing those samples
// directly: the cheap form of the real-model run that CI can afford. Returns the process exit code.
int checkTinyCheckpointRun();

}  // namespace vesk::bench
