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

namespace vesk {

// Recognises a dictation take while it is still being recorded, so that at the release only the stretch since the
// last pause is left. The take is cut only in pauses (DictationPauseCutter), and only while the dictation model is
// loaded and no earlier stretch is still being recognised, so the recogniser never falls behind by more than one
// stretch. The texts of the stretches and of the last one are joined with single spaces, the case of each seam's
// first word following the sentence. A take without a cut, or
// one whose stretch failed, is recognised whole at the release, as a take always was.
//
// Lives on the GUI thread; the recognition itself runs wherever `Recognise` runs it (the engine's recogniser
// thread). A take is named by the number `beginTake` returns; once another take begins or the take is discarded,
// work still running for it writes nothing.
class DictationStretchRecognizer : public QObject {
    Q_OBJECT
public:
    // The text of one piece of 16-bit PCM, as dictation recognises a whole take.
    using Recognise = std::function<QCoro::Task<QString>(QByteArray)>;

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
    QCoro::Task<> recogniseStretch(quint64 take, QByteArray pcm);
    void reset();

    Recognise m_recognise;
    quint64 m_take = 0;
    bool m_open = false;
    QByteArray m_recorded;
    DictationPauseCutter m_cutter;
    qsizetype m_cutSample = 0;  // where the stretch not yet handed to the recogniser begins
    int m_stretchCount = 0;
    QStringList m_texts;        // of the stretches recognised so far, in order
    bool m_stretchFailed = false;
    bool m_stretchInFlight = false;
    std::optional<SharedTask<>> m_running;
};

}  // namespace vesk
