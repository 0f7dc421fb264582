#include "dictation/DictationStretchRecognizer.h"

#include "speech/SpeechEngines.h"
#include "speech/WhisperTranscriptionEngine.h"
#include "speech/text/TranscriptStitcher.h"
#include "speech/text/TextUnits.h"

#include <QPointer>

#include <cstring>

namespace vesk {

namespace {

constexpr qsizetype bytesPerSample = 2;

QCoro::Task<QString> recogniseWithDictationEngine(QByteArray pcm, std::stop_token stop)
{
    QString text = co_await SpeechEngines::transcribeDictationPCM(std::move(pcm), std::move(stop));
    co_return text;
}

// What the dictation engine pays for a piece of `samples`: its windows, each a full encoder, the trailing silence
// dictation adds included. None for a piece without voice, which is never recognised on its own.
int windowsFor(qsizetype samples, bool voiced)
{
    return voiced ? WhisperTranscriptionEngine::windowCount(samples + SpeechEngines::trailingSilenceSamples) : 0;
}

}  // namespace

const qsizetype DictationStretchRecognizer::shortestStretchSamples =
    (WhisperTranscriptionEngine::windowSamples - SpeechEngines::trailingSilenceSamples) * 2 / 3;

DictationStretchRecognizer::DictationStretchRecognizer(Recognise recognise, QObject* parent)
    : QObject(parent)
    , m_recognise(recognise ? std::move(recognise) : Recognise(recogniseWithDictationEngine))
{
}

DictationStretchRecognizer::~DictationStretchRecognizer() = default;

quint64 DictationStretchRecognizer::beginTake()
{
    reset();
    m_open = true;
    return m_take;
}

void DictationStretchRecognizer::discard()
{
    reset();
}

void DictationStretchRecognizer::reset()
{
    ++m_take;
    m_open = false;
    m_recorded.clear();
    m_cutter = DictationPauseCutter();
    m_cutSample = 0;
    m_inFlightFrom = 0;
    // A stretch of the old take still being recognised gives the recogniser up at its next step instead of
    // running a whole window in front of the next take.
    m_inFlightStop.request_stop();
    m_inFlightStop = std::stop_source();
    m_stretchCount = 0;
    m_texts.clear();
    m_stretchFailed = false;
    m_stretchInFlight = false;
    m_running.reset();
}

void DictationStretchRecognizer::append(quint64 take, const QByteArray& pcm)
{
    if (take != m_take || !m_open)
        return;
    m_recorded.append(pcm);
    m_cutter.append(pcm);
    cutIfReady();
}

void DictationStretchRecognizer::closeTake()
{
    m_open = false;
}

void DictationStretchRecognizer::cutIfReady()
{
    // One stretch at a time: a recogniser slower than the speaker makes the stretches longer, never a queue.
    if (m_stretchFailed || m_stretchInFlight || !SpeechEngines::flags().dictationModelLoaded)
        return;
    // The latest pause is the longest stretch on offer: a shorter one would cost a window and spare none.
    const std::optional<qsizetype> cut = m_cutter.cutAfter(m_cutSample);
    if (!cut || *cut - m_cutSample < shortestStretchSamples || *cut * bytesPerSample > m_recorded.size())
        return;
    QByteArray stretch = m_recorded.mid(m_cutSample * bytesPerSample, (*cut - m_cutSample) * bytesPerSample);
    m_inFlightFrom = m_cutSample;
    m_cutSample = *cut;
    ++m_stretchCount;
    m_stretchInFlight = true;
    m_inFlightStop = std::stop_source();
    const quint64 take = m_take;
    const std::stop_token stop = m_inFlightStop.get_token();
    m_running = SharedTask<>(
        [this, take, stretch, stop](CancellationToken) { return recogniseStretch(take, stretch, stop); });
}

QCoro::Task<> DictationStretchRecognizer::recogniseStretch(quint64 take, QByteArray pcm, std::stop_token stop)
{
    QPointer<DictationStretchRecognizer> self(this);
    QString text;
    bool failed = false;
    try {
        QCoro::Task<QString> recognition = m_recognise(std::move(pcm), stop);
        QString recognised = co_await std::move(recognition);
        text = std::move(recognised);
    } catch (...) {
        failed = true;
    }
    // A stretch given up at the release is part of what the release recognises now.
    if (!self || take != m_take || stop.stop_requested())
        co_return;
    m_stretchInFlight = false;
    if (failed)
        m_stretchFailed = true;
    else
        m_texts.append(text);
    // Speech that piled up while this stretch was recognised may already hold its pause. Looked at from the event
    // loop, so that a recogniser that answers at once never starts the next stretch inside this one's start.
    QMetaObject::invokeMethod(
        this,
        [self, take] {
            if (self && take == self->m_take && self->m_open)
                self->cutIfReady();
        },
        Qt::QueuedConnection);
}

QCoro::Task<QString> DictationStretchRecognizer::finish(quint64 take, QByteArray pcm)
{
    QPointer<DictationStretchRecognizer> self(this);
    const Recognise recognise = m_recognise;
    if (take != m_take) {
        QCoro::Task<QString> whole = recognise(std::move(pcm), {});
        QString text = co_await std::move(whole);
        co_return text;
    }
    m_open = false;
    if (m_stretchInFlight && abandoningSaves(pcm))
        abandonInFlight();
    if (m_running) {
        const SharedTask<> running = *m_running;
        QCoro::Task<> settled = running.result();
        co_await std::move(settled);
    }
    // A take discarded meanwhile wants no text: nothing more is started for it.
    if (!self || take != m_take)
        co_return QString();
    // No stretch (or none but one given up), a failed one, or a recording that is not what was watched: the whole
    // take, as it would have been without the stretches.
    if (m_stretchCount == 0 || m_stretchFailed || m_texts.size() != m_stretchCount || !isWatched(pcm)) {
        QCoro::Task<QString> whole = recognise(std::move(pcm), {});
        QString text = co_await std::move(whole);
        co_return text;
    }
    QStringList texts = m_texts;
    const QByteArray rest = pcm.mid(m_cutSample * bytesPerSample);
    if (DictationPauseCutter::carriesVoice(rest)) {
        QCoro::Task<QString> last = recognise(rest, {});
        QString text = co_await std::move(last);
        texts.append(text);
    }
    const QString text = joined(texts);
    co_return text;
}

bool DictationStretchRecognizer::isWatched(const QByteArray& pcm) const
{
    const qsizetype cutBytes = m_cutSample * bytesPerSample;
    return pcm.size() >= cutBytes && std::memcmp(pcm.constData(), m_recorded.constData(), size_t(cutBytes)) == 0;
}

bool DictationStretchRecognizer::abandoningSaves(const QByteArray& pcm) const
{
    // A recording that is not what was watched is recognised whole: the stretch's text would not be used.
    if (!isWatched(pcm))
        return true;
    // Waiting costs what is left of the stretch's windows, at most all of them, and then the rest's windows;
    // giving it up costs the windows of the stretch and the rest together, at once. Where those are no more than
    // the rest's, giving up is quicker however far the stretch has got; where they are more, the wait costs at
    // most the stretch's windows, no more than the extra ones. A stretch is only cut after voice.
    const qsizetype samples = pcm.size() / bytesPerSample;
    const bool restVoiced = DictationPauseCutter::carriesVoice(pcm.sliced(m_cutSample * bytesPerSample));
    return windowsFor(samples - m_inFlightFrom, true) <= windowsFor(samples - m_cutSample, restVoiced);
}

void DictationStretchRecognizer::abandonInFlight()
{
    m_inFlightStop.request_stop();
    m_cutSample = m_inFlightFrom;
    --m_stretchCount;
    m_stretchInFlight = false;
    m_running.reset();
}

QString DictationStretchRecognizer::joined(const QStringList& texts)
{
    // Each stretch comes back capitalised as a text of its own; inside a sentence that runs on across the pause
    // the capital goes, as the whole take would have been written, unless the take writes the word as a name
    // (the live transcript's seams follow the same rule). Nothing else changes: stretches never overlap,
    // so no word is dropped as a repeat.
    QString text;
    for (const QString& piece : texts) {
        QString next = piece.trimmed();
        if (next.isEmpty())
            continue;
        if (text.isEmpty()) {
            text = next;
            continue;
        }
        // `next` is trimmed, so it starts with its first word.
        const QStringList nextWords = TextUnits::words(next);
        const QString recased = TranscriptStitcher::firstWordAfterSeam(text, TextUnits::words(text), nextWords);
        text += QLatin1Char(' ') + recased + next.sliced(nextWords.front().size());
    }
    return text;
}

}  // namespace vesk
