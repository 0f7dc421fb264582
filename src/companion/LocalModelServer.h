#pragma once

#include "companion/MeetingCoachChatCompletion.h"
#include "companion/MeetingCoachOnDeviceGenerator.h"
#include "core/Clock.h"
#include "core/Cancellation.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>

namespace vesk {

// A model server on this computer that speaks the OpenAI-compatible API (Ollama, llama.cpp's llama-server),
// reached through the program's network session. Every answer is bounded in size and time.
class LocalModelServer {
public:
    // The model list is a quick answer; a server that takes longer is as good as absent for a review.
    static constexpr std::chrono::seconds listDeadline{5};

    // A review is streamed, but neither Ollama nor llama-server sends a byte of it while it reads the prompt, which
    // on a laptop's CPU takes minutes (a 7B model at 4 bits reads some 13 to 50 tokens a second there). The wait
    // for the first piece therefore grows with the prompt: its estimated tokens read at a rate slower than any of
    // those, after a minute in which Ollama may first load the model; never less than the 3 minutes a short
    // prompt had before, never more than the ceiling.
    static constexpr int slowestPromptTokensPerSecond = 5;
    static constexpr std::chrono::seconds modelLoadAllowance{60};
    static constexpr std::chrono::minutes leastFirstPieceWait{3};
    static constexpr std::chrono::minutes mostFirstPieceWait{45};
    // Once the answer flows, a model writes several tokens a second; one that stops this long has stalled.
    static constexpr std::chrono::seconds longestSilence{60};
    // And the whole answer, its bound of tokens at one a second, so that a trickle cannot hold a review for ever.
    static constexpr std::chrono::seconds writingDeadline{MeetingCoachChatCompletion::maxAnswerTokens};
    // Room for the answer's bound of tokens with the framing of a stream around each (some 200 to 400 bytes).
    static constexpr qint64 maxAnswerBytes = 1024 * 1024;

    // How long the server may take to its first piece of the answer to a review of these texts.
    static Clock::Duration firstPieceDeadline(const QString& instructions, const QString& prompt);
    // How long the whole exchange may take, from the request to the answer's end: that wait, then the writing.
    static Clock::Duration exchangeDeadline(const QString& instructions, const QString& prompt);

    // What is true of the configured server and model now, with its status line.
    struct Status {
        enum class State { refused, noServer, noModelListed, noModelChosen, unknownModel, ready };
        State state = State::noServer;
        // What a review would say of the model not being used, in the kinds the sentence tells apart; `none` when
        // ready or no model is chosen.
        MeetingCoachRecap::ModelNotUsed notUsed = MeetingCoachRecap::ModelNotUsed::unreachable;
        QStringList models;  // what the server lists, when it answered
        QUrl server;         // the address asked, once accepted
        QString sentence;
    };

    // Nothing is sent to an address that is not this computer's.
    static QCoro::Task<Status> check(QString address, QString model, CancellationToken cancel = {});
    // One structured review from `model` at the accepted address `server`.
    static QCoro::Task<MeetingCoachLanguageModel::Response> ask(QUrl server, QString model, QString instructions,
                                                                QString prompt, CancellationToken cancel = {});

    // `server` with an API path ("/v1/models"); a base address that already ends in /v1 is taken as it is.
    static QUrl endpoint(const QUrl& server, const QString& apiPath);
    // The listed name a typed name stands for: itself, its ":latest" tag as Ollama lists it, or the path of a GGUF
    // file named so (without its extension), as llama-server lists its model; none if absent.
    static std::optional<QString> listedName(const QStringList& models, const QString& typed);
};

}  // namespace vesk
