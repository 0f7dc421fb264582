#include "EventLoop.h"
#include "FakeWebService.h"
#include "TestHome.h"
#include "service/BunnyTUSUploader.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace vesk;
namespace Tus = vesk::BunnyTUSUploader;

namespace {

const QString kCreatePath = "/tusupload";
const QString kUploadPath = "/tusupload/video-1";

struct Slice {
    qint64 offset;
    qint64 length;
    bool operator==(const Slice&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Slice& s)
{
    return out << "{" << s.offset << ", " << s.length << "}";
}

// A tus host: creation answers 201 with the upload's address as a path; every data request is accepted and
// answered with the offset the host now holds, unless a test scripts otherwise.
class TusUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(host.start()) << "the local web service could not start";
        test::ScriptedResponse created;
        created.status = 201;
        created.headers = {{"Location", kUploadPath.toUtf8()}, {"Tus-Resumable", "1.0.0"}};
        host.respond("POST", kCreatePath, created);
        host.setHandler([](const test::RecordedRequest& request) -> std::optional<test::ScriptedResponse> {
            if (request.method != "PATCH")
                return std::nullopt;
            test::ScriptedResponse accepted;
            accepted.status = 204;
            const qint64 end = request.header("upload-offset").toLongLong() + request.body.size();
            accepted.headers = {{"Upload-Offset", QByteArray::number(end)}, {"Tus-Resumable", "1.0.0"}};
            return accepted;
        });
    }

    QString endpoint() const { return host.baseUrl().toString() + kCreatePath; }

    QUrl videoOfSize(qint64 size)
    {
        const QString path = home.path() + "/take.mp4";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Random bytes, so that a slice sent from the wrong offset cannot match by accident.
        QList<quint32> words((size + 3) / 4);
        QRandomGenerator::global()->fillRange(words.data(), words.size());
        content = QByteArray(reinterpret_cast<const char*>(words.constData()), size);
        file.write(content);
        return QUrl::fromLocalFile(path);
    }

    QCoro::Task<> upload(const QUrl& file, const QString& to)
    {
        return Tus::upload(file, to, "video-guid", "4242", "sig-abc", 1767225600, QString::fromUtf8("Quarterly review é.mp4"),
                           [this](double fraction) { progress.append(fraction); }, &progressContext);
    }

    QString failureOf(QCoro::Task<> task)
    {
        try {
            test::runTask(std::move(task));
            return "<succeeded>";
        } catch (const Error& error) {
            return error.description();
        }
    }

    QList<test::RecordedRequest> requestsOf(const QByteArray& method) const
    {
        QList<test::RecordedRequest> matching;
        for (const auto& request : host.requests())
            if (request.method == method)
                matching.append(request);
        return matching;
    }

    test::TestHome home;
    test::FakeWebService host;
    QByteArray content;
    QList<double> progress;
    // Declared after what the reports write to, so that it ends first and reports still queued are dropped.
    QObject progressContext;
};

}  // namespace

TEST_F(TusUploadTest, SendsTheFileInSlicesWithTheSignatureOnEveryRequest)
{
    const qint64 mib5 = Tus::chunkSize;
    const struct {
        qint64 size;
        QList<Slice> slices;
    } cases[] = {
        {0, {}},
        {1, {{0, 1}}},
        {mib5, {{0, mib5}}},
        {mib5 + 1, {{0, mib5}, {mib5, 1}}},
        {2 * mib5 + 17, {{0, mib5}, {mib5, mib5}, {2 * mib5, 17}}},
    };
    for (const auto& c : cases) {
        host.clearRequests();
        progress.clear();
        const QUrl file = videoOfSize(c.size);
        ASSERT_EQ(failureOf(upload(file, endpoint())), "<succeeded>") << c.size;
        test::settle();

        const QList<test::RecordedRequest> creations = requestsOf("POST");
        ASSERT_EQ(creations.size(), 1);
        const test::RecordedRequest& creation = creations.first();
        EXPECT_EQ(creation.path, kCreatePath);
        EXPECT_EQ(creation.header("tus-resumable"), "1.0.0");
        EXPECT_EQ(creation.header("content-length"), "0");
        EXPECT_EQ(creation.header("upload-length"), QByteArray::number(c.size));
        EXPECT_EQ(creation.header("upload-metadata"),
                  "filename " + QString::fromUtf8("Quarterly review é.mp4").toUtf8().toBase64() + ",filetype dmlkZW8vbXA0");
        EXPECT_TRUE(creation.body.isEmpty());

        QList<Slice> slices;
        QList<double> expectedProgress;
        for (const test::RecordedRequest& data : requestsOf("PATCH")) {
            EXPECT_EQ(data.path, kUploadPath);
            EXPECT_EQ(data.header("content-type"), "application/offset+octet-stream");
            EXPECT_EQ(data.header("content-length"), QByteArray::number(data.body.size()));
            const qint64 offset = data.header("upload-offset").toLongLong();
            slices.append({offset, data.body.size()});
            EXPECT_TRUE(data.body == content.mid(offset, data.body.size())) << "slice at " << offset;
            expectedProgress.append(double(offset + data.body.size()) / double(c.size));
        }
        for (const test::RecordedRequest& request : host.requests()) {
            EXPECT_EQ(request.header("tus-resumable"), "1.0.0");
            EXPECT_EQ(request.header("authorizationsignature"), "sig-abc");
            EXPECT_EQ(request.header("authorizationexpire"), "1767225600");
            EXPECT_EQ(request.header("videoid"), "video-guid");
            EXPECT_EQ(request.header("libraryid"), "4242");
        }
        EXPECT_EQ(slices, c.slices) << c.size;
        EXPECT_EQ(progress, expectedProgress) << c.size;
        if (c.size > 0) {
            EXPECT_EQ(progress.last(), 1.0);
        }
    }
}

TEST_F(TusUploadTest, TheUploadAddressMayBeAbsoluteOnTheSameHost)
{
    test::ScriptedResponse created;
    created.status = 200;
    created.headers = {{"location", (host.baseUrl().toString() + "/elsewhere/abc").toUtf8()}};
    host.respondOnce("POST", kCreatePath, created);
    EXPECT_EQ(failureOf(upload(videoOfSize(10), endpoint())), "<succeeded>");
    ASSERT_EQ(requestsOf("PATCH").size(), 1);
    EXPECT_EQ(requestsOf("PATCH").first().path, "/elsewhere/abc");
}

TEST_F(TusUploadTest, CreationFailuresEndTheUploadBeforeAnyData)
{
    const QString noAddress = "Bunny did not return an upload URL.";
    const QString otherPort = QString("http://127.0.0.1:%1/tusupload/x").arg(host.port() == 1 ? 2 : 1);
    const struct {
        int status;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QString message;
    } cases[] = {
        {403, {{"Location", "/tusupload/x"}}, "signature expired", "Upload failed (403): "},
        {500, {}, "", "Upload failed (500): "},
        {201, {}, "", noAddress},
        {201, {{"Location", ""}}, "", noAddress},
        {201, {{"Location", "https://uploads.other.example/tusupload/x"}}, "", noAddress},
        {201, {{"Location", "//other.example/tusupload/x"}}, "", noAddress},
        {201, {{"Location", "https://127.0.0.1/tusupload/x"}}, "", noAddress},
        {201, {{"Location", otherPort.toUtf8()}}, "", noAddress},
        {201, {{"Location", "http://bad host/x"}}, "", noAddress},
    };
    for (const auto& c : cases) {
        host.clearRequests();
        test::ScriptedResponse created;
        created.status = c.status;
        created.headers = c.headers;
        created.body = c.body;
        host.respondOnce("POST", kCreatePath, created);
        EXPECT_EQ(failureOf(upload(videoOfSize(100), endpoint())), c.message) << c.status << " " << c.headers.value(0).second.constData();
        EXPECT_EQ(host.requests().size(), 1) << "nothing may follow a failed creation";
    }
}

TEST_F(TusUploadTest, ADataFailureStopsAtOnce)
{
    const qint64 size = Tus::chunkSize + 1;
    const struct {
        int status;
        QByteArray offsetAnswer;
        QString message;
    } cases[] = {
        {409, "", "Upload failed (409): "},
        {460, "", "Upload failed (460): "},
        {204, "17", "Upload failed (204): The host holds 17 bytes where 5242880 were sent."},
        {204, "5242881", "Upload failed (204): The host holds 5242881 bytes where 5242880 were sent."},
    };
    for (const auto& c : cases) {
        host.clearRequests();
        progress.clear();
        host.setHandler([&](const test::RecordedRequest& request) -> std::optional<test::ScriptedResponse> {
            if (request.method != "PATCH")
                return std::nullopt;
            test::ScriptedResponse answer;
            answer.status = c.status;
            if (!c.offsetAnswer.isEmpty())
                answer.headers = {{"Upload-Offset", c.offsetAnswer}};
            return answer;
        });
        EXPECT_EQ(failureOf(upload(videoOfSize(size), endpoint())), c.message);
        EXPECT_EQ(requestsOf("PATCH").size(), 1) << "no retry and no further slice";
        test::settle();
        EXPECT_TRUE(progress.isEmpty());
    }
}

TEST_F(TusUploadTest, BadInputsFailBeforeAnythingIsSent)
{
    // The endpoint is checked before the file: a missing file does not hide the endpoint's error.
    const QUrl missing = QUrl::fromLocalFile(home.path() + "/no-such-take.mp4");
    for (const QString& endpoint : {QString("not a url"), QString(""), QString("/tusupload"), QString("ftp://host/x")})
        EXPECT_EQ(failureOf(upload(missing, endpoint)), "Invalid Bunny upload endpoint.") << endpoint.toStdString();
    EXPECT_TRUE(failureOf(upload(missing, endpoint())).startsWith("The video file could not be read"));
    EXPECT_TRUE(host.requests().isEmpty());
}

TEST(TusUploadError, Descriptions)
{
    EXPECT_EQ(Tus::UploadError::badStatus(-1, "No response").description(), "Upload failed (-1): No response");
    EXPECT_EQ(Tus::UploadError::badStatus(413, QString(250, 'x')).description(),
              "Upload failed (413): " + QString(200, 'x'));
    EXPECT_EQ(Tus::UploadError::invalidURL().description(), "Invalid Bunny upload endpoint.");
    EXPECT_EQ(Tus::UploadError::missingLocation().description(), "Bunny did not return an upload URL.");
}

TEST_F(TusUploadTest, ProgressQueuedForAReceiverThatIsGoneIsDropped)
{
    auto received = std::make_shared<int>(0);
    auto context = std::make_unique<QObject>();
    ASSERT_EQ(failureOf(Tus::upload(videoOfSize(10), endpoint(), "video-guid", "4242", "sig-abc", 1767225600, "a.mp4",
                                    [received](double) { ++*received; }, context.get())),
              "<succeeded>");
    // The report of the only slice is queued when the upload ends, so it is still waiting here.
    EXPECT_EQ(*received, 0);
    context.reset();
    test::settle();
    EXPECT_EQ(*received, 0) << "a report reached a receiver whose context had ended";
}

TEST_F(TusUploadTest, TheSignatureNeverFollowsARedirectNorGoesOutTwice)
{
    test::FakeWebService elsewhere;
    ASSERT_TRUE(elsewhere.start()) << "a second local web service could not start";
    const QString dropped = "The connection to the server closed before it answered. The request was not sent "
                            "again, so that it cannot take effect twice.";
    test::ScriptedResponse drop;
    drop.closeWithoutAnswer = true;
    const auto redirectElsewhere = [&](int status) {
        test::ScriptedResponse redirect;
        redirect.status = status;
        redirect.headers = {{"Location", (elsewhere.baseUrl().toString() + kCreatePath).toUtf8()}};
        return redirect;
    };
    const struct {
        QByteArray method;  // the request answered by the script below
        test::ScriptedResponse answer;
        QString message;
        int requests;       // how many reach this host
    } cases[] = {
        {"POST", redirectElsewhere(307), "Upload failed (307): ", 1},
        {"POST", redirectElsewhere(308), "Upload failed (308): ", 1},
        {"POST", drop, dropped, 1},
        {"PATCH", drop, dropped, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " " + std::to_string(c.answer.status));
        host.clearRequests();
        host.respondOnce(c.method, c.method == "POST" ? kCreatePath : kUploadPath, c.answer);
        if (c.method == "PATCH")
            host.setHandler({});  // the one-shot answer above must win over the accepting handler
        EXPECT_EQ(failureOf(upload(videoOfSize(100), endpoint())), c.message);
        test::settle();
        EXPECT_EQ(host.requests().size(), c.requests);
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty()) << "the upload signature reached another host";
}
