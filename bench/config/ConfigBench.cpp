// Costs of the settings store, which reads its file afresh on every call (some flags are read for every live
// audio chunk), and the memory an upload of a large take needs while it streams the file in slices.
#include "FakeWebService.h"
#include "EventLoop.h"
#include "TestHome.h"
#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"
#include "service/BunnyTUSUploader.h"

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace vesk;

namespace {

// A store as a user's would look after some use: every kind of value present.
void fillStore()
{
    AppSettings::setApiBaseURL("https://app.vesk.zz");
    AppSettings::setLastWorkspaceID(QString("workspace-1"));
    for (int i = 0; i < 8; ++i)
        AppSettings::recordRecentClient("workspace-1", QString("client-%1").arg(i));
    for (int i = 0; i < 40; ++i)
        AppSettings::recordRecentlySeenApp(QString("org.example.app%1").arg(i), QString("App %1").arg(i));
    SettingsStore::setValue(SettingsKeys::activityExcludedDomains, QStringList{"bank.example", "health.example"});
    SettingsStore::setValue(SettingsKeys::speakerLabelsEnabled, true);
    AppSettings::seedVocabularyCorrectionsIfNeeded();
    AppSettings::migrateVocabularyCorrectionsBoostV2();
}

void BM_ReadFlag(benchmark::State& state)
{
    test::TestHome home;
    fillStore();
    for (auto _ : state)
        benchmark::DoNotOptimize(AppSettings::speakerLabelsEnabled());
}
BENCHMARK(BM_ReadFlag)->Unit(benchmark::kMicrosecond);

void BM_ReadBaseURL(benchmark::State& state)
{
    test::TestHome home;
    fillStore();
    for (auto _ : state)
        benchmark::DoNotOptimize(AppSettings::apiBaseURL());
}
BENCHMARK(BM_ReadBaseURL)->Unit(benchmark::kMicrosecond);

// What every commit of a meeting segment does before correcting its text.
void BM_ReadVocabularyAsCallersDo(benchmark::State& state)
{
    test::TestHome home;
    fillStore();
    for (auto _ : state) {
        AppSettings::seedVocabularyCorrectionsIfNeeded();
        AppSettings::migrateVocabularyCorrectionsBoostV2();
        benchmark::DoNotOptimize(AppSettings::vocabularyCorrections());
    }
}
BENCHMARK(BM_ReadVocabularyAsCallersDo)->Unit(benchmark::kMicrosecond);

void BM_RecordRecentlySeenApp(benchmark::State& state)
{
    test::TestHome home;
    fillStore();
    int i = 0;
    for (auto _ : state)
        AppSettings::recordRecentlySeenApp(QString("org.example.app%1").arg(i++ % 60), "App");
}
BENCHMARK(BM_RecordRecentlySeenApp)->Unit(benchmark::kMicrosecond);

long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Uploads a take of `range(0)` MiB to a local tus host. The counter is the growth of the process's peak
// resident memory during the first upload (host included): streaming keeps it near a few slices, not the file,
// so a larger take run after a smaller one adds (almost) nothing.
void BM_TusUpload(benchmark::State& state)
{
    test::TestHome home;
    const qint64 size = state.range(0) * 1024 * 1024;
    const QString path = home.path() + "/take.mp4";
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const QByteArray block(1024 * 1024, 'v');
        for (qint64 written = 0; written < size; written += block.size())
            file.write(block);
    }
    test::FakeWebService host;
    if (!host.start()) {
        state.SkipWithError("the local host could not start");
        return;
    }
    test::ScriptedResponse created;
    created.status = 201;
    created.headers = {{"Location", "/tus/1"}};
    host.respond("POST", "/tus", created);
    host.setHandler([](const test::RecordedRequest& request) -> std::optional<test::ScriptedResponse> {
        if (request.method != "PATCH")
            return std::nullopt;
        test::ScriptedResponse accepted;
        accepted.status = 204;
        return accepted;
    });
    // Recorded requests would keep every slice alive; the host forgets them as they come.
    QObject::connect(&host, &test::FakeWebService::requestReceived, &host, [&host] { host.clearRequests(); });

    const long before = peakResidentKiB();
    long growth = -1;
    for (auto _ : state) {
        test::runTask(BunnyTUSUploader::upload(QUrl::fromLocalFile(path), host.baseUrl().toString() + "/tus", "v",
                                               "1", "sig", 0, "take.mp4", {}, nullptr));
        if (growth < 0)
            growth = peakResidentKiB() - before;
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["peak_growth_MiB"] = double(growth) / 1024.0;
    state.counters["file_MiB"] = double(state.range(0));
}
BENCHMARK(BM_TusUpload)->Arg(64)->Arg(256)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
