#pragma once

#include "companion/MeetingCoachOnDeviceGenerator.h"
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
    // A review written on a CPU takes minutes and is not streamed, so no bytes move until it is done.
    static constexpr std::chrono::minutes answerDeadline{3};
    static constexpr qint64 maxAnswerBytes = 1024 * 1024;

    // What is true of the configured server and model now, with its status line.
    struct Status {
        enum class State { refused, noServer, noModelListed, noModelChosen, unknownModel, ready };
        State state = State::noServer;
        // What a review would say of the model not being used, in the kinds the sentence tells apart; `none` when
        // ready or no model is chosen.
        MeetingCoachRecap::ModelNotUsed notUsed = MeetingCoachRecap::ModelNotUsed::unreachable;
        QStringList models;  // what the server lists, when it answered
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
