#pragma once

#include "SpokenClip.h"

#include <chrono>

namespace vesk::test {

// The voices of the live meeting tests: the local speaker into the microphone, two remote participants one after
// the other into the speakers. The remote participants differ in voice, pitch and line (dull against thin), so
// their spectra set them apart both in the live speaker registry and in the diarization of the saved system
// audio. Each remote text holds about four seconds of speech: the diarization engine folds a group with less
// than its minimum speech per speaker (two seconds) into the nearest other speaker, however different the voice.
// Long words keep the texts short in words, so that the time finishing allows per word does not reach from one
// remote clip into the next.
inline const ClipVoice meVoice{QStringLiteral("Good morning everyone thanks for joining"), QStringLiteral("en-us"), 50,
                               Line::direct};
inline const ClipVoice firstRemote{
    QStringLiteral("Hello from the first remote speaker representing the engineering department in Manchester"),
    QStringLiteral("en+m3"), 20, Line::dull};
inline const ClipVoice secondRemote{
    QStringLiteral("And this is the second remote voice describing our international expansion"),
    QStringLiteral("en+f4"), 90, Line::thin};
inline const ClipVoice laterMe{QStringLiteral("Let us pick this up again after lunch"), QStringLiteral("en-us"), 50,
                               Line::direct};

// The silence the tests leave after each clip, so that the live path ends its chunk before the next voice begins.
inline constexpr std::chrono::milliseconds pauseAfterClip{1500};

}  // namespace vesk::test
