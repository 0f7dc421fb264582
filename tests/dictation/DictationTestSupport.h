#pragma once

#include "DictationFakes.h"
#include "dictation/DictationHistoryStore.h"
#include "dictation/DictationService.h"
#include "platform/SpeechRecognizer.h"
#include "service/VeskRecorderAPI.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <chrono>
#include <memory>

namespace vesk {
class AudioCaptureService;
}

namespace vesk::test {

// Lays out the dictation model's folder where the engines look for it, so that it counts as installed.
void installDictationVariant();

// `bytes` of 16 kHz 16-bit PCM: a loud square-ish wave, so every buffer has a clear level.
QByteArray loudPcm(qsizetype bytes);

// Creates recognisers through another factory after a delay on the shared clock: a slow cold model load.
class SlowRecognizerFactory final : public SpeechRecognizerFactory {
public:
    explicit SlowRecognizerFactory(std::shared_ptr<SpeechRecognizerFactory> inner) : m_inner(std::move(inner)) {}
    std::chrono::milliseconds delay{0};

    QCoro::Task<std::shared_ptr<SpeechRecognizer>> create(RecognizerConfiguration configuration) override;
    QCoro::Task<QString> download(QString variant, QString downloadBase, bool useBackgroundSession,
                                  ModelRepository repository, std::optional<QString> token, QString endpoint,
                                  DownloadProgress progress) override;
    QCoro::Task<std::optional<qint64>> downloadSize(QString variant, ModelRepository repository,
                                                    std::optional<QString> token, QString endpoint) override;

private:
    std::shared_ptr<SpeechRecognizerFactory> m_inner;
};

// A dictation service with fake desktop, hotkey, panels and nudge, an in-memory history whose uploads are all
// skipped (nobody is signed in), and the given microphone. Create it after the test's home and clock.
struct DictationRig {
    explicit DictationRig(AudioCaptureService& microphone);

    FakeDictationDesktop desktop;
    FakeHotkeySource hotkey;
    FakeDictationPanels panels;
    FakeTypingNudge nudge;
    std::shared_ptr<FakeMeetingSession> session = std::make_shared<FakeMeetingSession>();
    bool microphoneAllowed = true;
    QNetworkAccessManager network;
    VeskRecorderAPI api{&network, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                        [] { return QString(); }};
    DictationHistoryStore history{api, [] { return true; }};
    DictationService service;

    void attach();
    QStringList historyTexts() const;
};

}  // namespace vesk::test
