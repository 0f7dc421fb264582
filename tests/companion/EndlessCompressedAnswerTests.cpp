// An answer that never ends and comes compressed, against every kind of request that reads its answer whole under a
// size cap: the coach's review and the model list on a model server on this computer, and an upload's request to
// the video host.
#include "EndlessAnswerServer.h"
#include "EventLoop.h"
#include "FakeClock.h"
#include "ResidentMemory.h"
#include "companion/LocalModelServer.h"
#include "service/BunnyTUSUploader.h"

#include <QTemporaryFile>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// What a request ends with: the sentence it gives the user.
using Request = std::function<QCoro::Task<QString>(QString address)>;

QCoro::Task<QString> review(QString address)
{
    auto asking = LocalModelServer::ask(QUrl(address), QStringLiteral("llama3.2"), QStringLiteral("Review."),
                                        QStringLiteral("Lines."));
    const MeetingCoachLanguageModel::Response response = co_await asking;
    const QString said = response.errorDescription;
    co_return said;
}

QCoro::Task<QString> modelList(QString address)
{
    auto checking = LocalModelServer::check(address, QStringLiteral("llama3.2"));
    const LocalModelServer::Status status = co_await checking;
    const QString said = status.sentence;
    co_return said;
}

QCoro::Task<QString> upload(QString address)
{
    QTemporaryFile video;
    if (!video.open() || video.write(QByteArray(4096, 'v')) != 4096 || !video.flush())
        co_return QStringLiteral("the test's video file could not be written");
    QString said;
    try {
        auto uploading = BunnyTUSUploader::upload(QUrl::fromLocalFile(video.fileName()), address + QStringLiteral("/tus"),
                                                  QStringLiteral("bunny-1"), QStringLiteral("lib-7"),
                                                  QStringLiteral("sig"), 1767225600, QStringLiteral("take.mp4"), {}, {});
        co_await uploading;
        said = QStringLiteral("the upload went through");
    } catch (const Error& error) {
        said = error.description();
    }
    co_return said;
}

struct Outcome {
    bool done = false;
    QString said;
};

void start(const Request& request, const QString& address, const std::shared_ptr<Outcome>& outcome)
{
    [](Request run, QString at, std::shared_ptr<Outcome> into) -> QCoro::Task<> {
        auto running = run(at);
        const QString said = co_await running;
        into->said = said;
        into->done = true;
    }(request, address, outcome);
}

}  // namespace

// The answer's bytes are counted as they decode, so a compressed answer is too large as soon as a plain one would
// be: it ends with the too-large sentence within seconds, its memory bounded, instead of stalling short of the
// bound until a deadline calls it a time-out. The deadlines here stand still on a fake clock: only the size may
// end a request.
TEST(EndlessCompressedAnswer, EndsAsTooLargeWhateverRequestMeetsIt)
{
    // Far more than any bound when decoded, some 64 MiB on the wire.
    constexpr qint64 served = qint64(64) * 1024 * 1024 * 1024;
    // What the reply may hold (twice the bound, see core/NetworkSession), the decoder's buffers and the copies on
    // their way, with room; the address sanitizer adds its own bookkeeping. An answer read unbounded takes GiB.
#if defined(__SANITIZE_ADDRESS__)
    constexpr qint64 allowedGrowthKiB = 96 * 1024;
#else
    constexpr qint64 allowedGrowthKiB = 48 * 1024;
#endif
    // Generous for a busy machine; the answer ends in well under a second when it ends by its size.
    constexpr auto bound = 60s;
    const struct {
        const char* name;
        Request request;
    } cases[] = {
        {"the review (POST)", review},
        {"the model list (GET)", modelList},
        {"an upload to the video host (POST)", upload},
    };
    test::FakeClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::EndlessAnswerServer server(served, test::EndlessAnswerServer::Encoding::gzip);
        ASSERT_TRUE(server.start()) << "the endless server could not listen";
        ASSERT_TRUE(test::ResidentMemory::resetPeak()) << "the peak resident size cannot be reset here";
        const qint64 before = test::ResidentMemory::nowKiB();
        ASSERT_GT(before, 0);
        const auto outcome = std::make_shared<Outcome>();
        start(c.request, server.address(), outcome);
        ASSERT_TRUE(test::waitUntil([&] { return outcome->done; }, bound))
            << "still waiting after " << bound.count() << " s, with " << server.bytesSent() / (1024 * 1024)
            << " MiB decoded sent: the transfer stalls short of its bound";
        const qint64 growth = test::ResidentMemory::peakKiB() - before;
        EXPECT_TRUE(outcome->said.contains(QStringLiteral("answer is too large."))) << outcome->said.toStdString();
        EXPECT_LT(server.bytesSent(), served) << "the answer was read to its end";
        EXPECT_LT(growth, allowedGrowthKiB) << "the peak grew by " << growth << " KiB";
    }
}
