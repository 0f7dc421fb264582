// The memory a model server's answer may take: a server on this computer that answers the model list (GET) or a
// review (POST) without end, plain or gzip-compressed, while the GUI thread is busy for a moment, as it is now and
// then. The counters are the growth of the process's peak resident memory and what the server wrote (decoded)
// before the client stopped it; both stay near the answer's bound (LocalModelServer::maxAnswerBytes) for either
// request, and the time is how soon the request ends with the too-large sentence rather than a time-out.
#include "EndlessAnswerServer.h"
#include "EventLoop.h"
#include "ResidentMemory.h"
#include "companion/LocalModelServer.h"

#include <benchmark/benchmark.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

constexpr qint64 servedBytes = qint64(384) * 1024 * 1024;
// Decoded; some 64 MiB on the wire.
constexpr qint64 compressedServedBytes = qint64(64) * 1024 * 1024 * 1024;
constexpr double kibPerMib = 1024.0;
constexpr double bytesPerMib = 1024.0 * 1024.0;

void BM_EndlessAnswer(benchmark::State& state)
{
    const bool review = state.range(0) == 1;
    const bool compressed = state.range(1) == 1;
    state.SetLabel(std::string(review ? "review (POST)" : "model list (GET)") + (compressed ? ", gzip" : ", plain"));
    qint64 growthKiB = 0;
    qint64 sentBytes = 0;
    for (auto _ : state) {
        test::EndlessAnswerServer server(compressed ? compressedServedBytes : servedBytes,
                                         compressed ? test::EndlessAnswerServer::Encoding::gzip
                                                    : test::EndlessAnswerServer::Encoding::identity);
        if (!server.start() || !test::ResidentMemory::resetPeak()) {
            state.SkipWithError("the server could not listen, or the peak cannot be reset");
            return;
        }
        const qint64 before = test::ResidentMemory::nowKiB();
        server.occupyCallerOnceAnswering(500ms);
        if (review)
            test::runTask(LocalModelServer::ask(QUrl(server.address()), "model", "Review.", "Lines."));
        else
            test::runTask(LocalModelServer::check(server.address(), "model"));
        growthKiB = std::max(growthKiB, test::ResidentMemory::peakKiB() - before);
        sentBytes = std::max(sentBytes, server.bytesSent());
    }
    state.counters["peak_growth_MiB"] = double(growthKiB) / kibPerMib;
    state.counters["sent_MiB"] = double(sentBytes) / bytesPerMib;
    state.counters["bound_MiB"] = double(LocalModelServer::maxAnswerBytes) / bytesPerMib;
}
BENCHMARK(BM_EndlessAnswer)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"review", "gzip"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
