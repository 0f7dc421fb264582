#pragma once

#include "FakeAudioSystem.h"
#include "FakeClock.h"
#include "ScriptedRecognizer.h"
#include "TestHome.h"
#include "audio/AudioCaptureService.h"

#include <memory>

namespace vesk::test {

// What a dictation service test runs on: a temporary home, the fake clock, a scripted audio system with the
// service's microphone over it, and a scripted recogniser. Created before the service, gone after it.
struct DictationStage {
    TestHome home;
    FakeClock clock;
    FakeAudioSystem audio;
    AudioCaptureService microphone{audio};
    std::shared_ptr<ScriptedRecognizerFactory> scripted = std::make_shared<ScriptedRecognizerFactory>();
    std::shared_ptr<RecognizerScript> script = scripted->script();
};

}  // namespace vesk::test
