#pragma once

#include "platform/SpeakerDiarizer.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QVector>

namespace vesk::test {

// Spoken test audio made on the spot with espeak-ng (one voice and pitch per speaker) and sox (16 kHz mono, the
// silence espeak puts around an utterance trimmed off), so that every turn's true start and end are known.
struct Voice {
    QString name;   // espeak-ng voice, e.g. "en+m3"
    int pitch = 50; // 0…99
    int speed = 160;
};

struct Turn {
    int speaker = 0;  // index into the conversation's voices
    QString text;
    double pauseBefore = 0.8;  // seconds of silence in front of the turn
};

struct ReferenceSegment {
    int speaker = 0;
    double start = 0;
    double end = 0;
};

struct Conversation {
    QVector<float> samples;
    QList<ReferenceSegment> reference;
    double duration() const { return samples.size() / 16000.0; }
};

// Runs the tools in a temporary folder of its own. Every failure to run a tool throws std::runtime_error with
// the tool's own message, so a test that needs them fails loudly.
class SpeechSynthesizer {
public:
    SpeechSynthesizer();
    QVector<float> speak(const Voice& voice, const QString& text);
    // A conversation to evaluate diarization on: every voice must be one of `heldOutVoiceNames()`, else this
    // throws, so that no measured error rate comes from voices the shipped projection was derived from.
    Conversation conversation(const QList<Voice>& voices, const QList<Turn>& turns, double trailingSilence = 0.5);

private:
    QTemporaryDir m_dir;
    int m_counter = 0;
};

// Reads a 16-bit PCM mono WAV file (as sox writes it) into floats.
QVector<float> readWav(const QString& path);

// Diarization error rate on 10 ms frames: missed speech, false alarm and speaker confusion (after the best
// one-to-one mapping of found speakers to true ones) over the true speech time. Frames within `collar`
// seconds of a true boundary are not scored, as usual for this measure.
struct ErrorRate {
    double missed = 0;
    double falseAlarm = 0;
    double confusion = 0;
    double speech = 0;
    double rate() const { return speech > 0 ? (missed + falseAlarm + confusion) / speech : 0; }
};
ErrorRate diarizationErrorRate(const QList<ReferenceSegment>& reference, const DiarizationResult& hypothesis,
                               double duration, double collar = 0.25);

// The espeak-ng voices the shipped projector parameters are derived from (each at several pitches), and the
// voices that evaluations speak with. The two lists share no voice.
QStringList trainingVoiceNames();
QStringList heldOutVoiceNames();

// Sentences of everyday meeting talk, long enough to carry a voice.
QStringList meetingSentences();

}  // namespace vesk::test
