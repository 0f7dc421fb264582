#pragma once

#include "core/Async.h"
#include "dictation/DictationPauseCutter.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stop_token>

namespace vesk {

// Recognises a long dictation take while it is still being recorded, so that at the release only the stretch since
// the last cut is left. Every piece is encoded with the full 30 s window whatever its length, so a cut pays only
// where it spares the release a window: a stretch is handed over once it fills two thirds of what one window
// holds (a take that fits one window is recognised whole at the release in the time any stretch of it would
// take), in a pause (DictationPauseCutter), while the dictation model is loaded and no earlier stretch is still
// being recognised, so the recogniser never falls behind by more than one stretch. At the release a stretch still
// being recognised is given up, and recognised again with the rest, when the rest and it fit the windows the rest
// needs anyway: waiting for it would cost more than that. The texts of the stretches and of the last one are
// joined with single spaces, the case of each seam's first word following the sentence. A take without a cut, or
// one whose stretch failed, is recognised whole at the release, as a take always was.
//
// Lives on the GUI thread; the recognition itself runs wherever `Recognise` runs it (the engine's recogniser
// thread). A take is named by the number `beginTake` returns; once another take begins or the take is discarded,
// work still running for it writes nothing.
class DictationStretchRecognizer : public QObject {
    Q_OBJECT
public:
    // The text of one piece of 16-bit PCM, as dictation recognises a whole take; a stop requested on the token gives
    // the recognition up (it may throw or return anything), freeing the recogniser for the next piece.
    using Recognise = std::function<QCoro::Task<QString>(QByteArray, std::stop_token)>;

    // The shortest stretch handed over while the user speaks: two thirds of the take one window holds, leaving the
    // last third for the speaker's next pause.
    static const qsizetype shortestStretchSamples;

    // None: the dictation engine (SpeechEngines::transcribeDictationPCM).
    explicit DictationStretchRecognizer(Recognise recognise = {}, QObject* parent = nullptr);
    ~DictationStretchRecognizer() override;

    quint64 beginTake();
    quint64 currentTake() const { return m_take; }
    // Recorded audio of take `take`, in order; ignored for any other take and once the take is closed.
    void append(quint64 take, const QByteArray& pcm);
    // The release: no further cuts for the take.
    void closeTake();
    // The text of take `take`, whose whole recording is `pcm`. The recording must begin with what was appended;
    // when it does not (or the take is not the current one), it is recognised whole. Empty when the take is
    // discarded while its last stretch is still being recognised.
    QCoro::Task<QString> finish(quint64 take, QByteArray pcm);
    // Forgets the current take; what still runs for it is dropped when it ends.
    void discard();

    // Stretches recognised or being recognised in the background for the current take.
    int backgroundStretches() const { return m_stretchCount; }

    // The texts in order, empty ones left out.
    static QString joined(const QStringList& texts);

private:
    void cutIfReady();
    QCoro::Task<> recogniseStretch(quint64 take, QByteArray pcm, std::stop_token stop);
    // Whether `pcm` begins with all that was handed over, so that the stretches' texts are its texts.
    bool isWatched(const QByteArray& pcm) const;
    // Whether the release does better to give up the stretch in flight than to wait for it, `pcm` being the whole
    // recording.
    bool abandoningSaves(const QByteArray& pcm) const;
    // Gives up the stretch in flight: its audio goes back to what is left for the release.
    void abandonInFlight();
    void reset();

    Recognise m_recognise;
    quint64 m_take = 0;
    bool m_open = false;
    QByteArray m_recorded;
    DictationPauseCutter m_cutter;
    qsizetype m_cutSample = 0;  // where the stretch not yet handed to the recogniser begins
    qsizetype m_inFlightFrom = 0;  // where the stretch being recognised begins
    std::stop_source m_inFlightStop;
    int m_stretchCount = 0;
    QStringList m_texts;        // of the stretches recognised so far, in order
    bool m_stretchFailed = false;
    bool m_stretchInFlight = false;
    std::optional<SharedTask<>> m_running;
};

}  // namespace vesk
