#include "DictationTestSupport.h"

#include "EventLoop.h"
#include "core/Clock.h"
#include "speech/models/ModelPaths.h"

#include <QDir>
#include <QtEndian>

namespace vesk::test {

void installDictationVariant()
{
    const QString folder = ModelPaths::defaultSpeechModelFolder(QLatin1String(ModelPaths::dictationVariant));
    for (const QString& component : ModelPaths::speechModelComponents())
        QDir().mkpath(folder + QLatin1Char('/') + component + QStringLiteral(".mlmodelc"));
}

QByteArray loudPcm(qsizetype bytes)
{
    QByteArray out(bytes, Qt::Uninitialized);
    for (qsizetype i = 0; i + 1 < bytes; i += 2)
        qToLittleEndian<qint16>(static_cast<qint16>((i / 2) % 8 < 4 ? 12000 : -12000), out.data() + i);
    return out;
}

QCoro::Task<std::shared_ptr<SpeechRecognizer>> SlowRecognizerFactory::create(RecognizerConfiguration configuration)
{
    if (delay.count() > 0)
        co_await Clock::shared().sleepFor(delay);
    co_return co_await m_inner->create(std::move(configuration));
}

QCoro::Task<QString> SlowRecognizerFactory::download(QString variant, QString downloadBase, bool useBackgroundSession,
                                                     ModelRepository repository, std::optional<QString> token,
                                                     QString endpoint, DownloadProgress progress)
{
    co_return co_await m_inner->download(variant, downloadBase, useBackgroundSession, repository, token, endpoint,
                                         progress);
}

QCoro::Task<std::optional<qint64>> SlowRecognizerFactory::downloadSize(QString variant, ModelRepository repository,
                                                                       std::optional<QString> token, QString endpoint)
{
    co_return co_await m_inner->downloadSize(variant, repository, token, endpoint);
}

DictationRig::DictationRig(AudioCaptureService& microphone)
    : service(DictationService::Parts{desktop, hotkey, panels, microphone, history, &nudge,
                                      [this]() -> QCoro::Task<bool> { co_return microphoneAllowed; }})
{
}

void DictationRig::attach()
{
    service.attachMeetingSession(session);
    settle();
}

QStringList DictationRig::historyTexts() const
{
    QStringList out;
    for (const DictationEntry& e : history.entries())
        out.append(DictationEntry::rawValue(e.delivery) + QLatin1Char(':') + e.text);
    return out;
}

}  // namespace vesk::test
