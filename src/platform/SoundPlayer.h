#pragma once

#include <QString>

namespace vesk {

// Plays short sound files through the desktop's audio output. Each sound has a slot: playing a slot that is
// still sounding stops it and starts it again from the beginning. Never blocks; a sound that cannot play is
// silent and logged.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;

    // `volume` from 0 to 1. Only 16-bit PCM WAV files are played.
    virtual void play(int slot, const QString& wavFile, double volume) = 0;
};

}  // namespace vesk
