#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <chrono>
#include <functional>
#include <optional>

class QTcpSocket;

namespace vesk::test {

struct RecordedRequest {
    QByteArray method;                      // "GET", "POST", …
    QString path;                           // decoded path, e.g. "/api/recorder/notes"
    QString rawPath;                        // the path as sent, percent-encoding kept
    QUrlQuery query;
    QMap<QByteArray, QByteArray> headers;   // lower-case names
    QByteArray body;

    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

struct ScriptedResponse {
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds delay{0};  // real time before the answer is written
    bool stall = false;                  // never answer (the client must time out)
    bool held = false;                   // answered only when the test calls releaseHeld(): the test's own gate
    bool closeWithoutAnswer = false;     // drop the connection without a byte
    // Only the head is written (chunked, kept open); the body follows from the test's streamPiece(), until
    // endStreams() or abortStreams().
    bool streamed = false;

    static ScriptedResponse json(int status, const QByteArray& body);
};

// A local web service for tests: listens on 127.0.0.1 at a free port, answers from a script and records every
// request. The order of answers: the dynamic handler (when it returns a response), then the one-shot answers for
// the method and path in the order they were queued, then the standing answer, else 404.
class FakeWebService : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<std::optional<ScriptedResponse>(const RecordedRequest&)>;

    explicit FakeWebService(QObject* parent = nullptr);
    ~FakeWebService() override;

    // False when no port could be bound; tests then fail with that reason.
    bool start();
    quint16 port() const { return m_port; }
    QUrl baseUrl() const;  // "http://127.0.0.1:<port>"

    void respond(const QByteArray& method, const QString& path, ScriptedResponse response);
    void respondOnce(const QByteArray& method, const QString& path, ScriptedResponse response);
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    // Writes every held answer, in the order the requests came.
    void releaseHeld();
    // The next piece of every streamed answer still open, as one chunk; the end of each; each dropped mid-way.
    void streamPiece(const QByteArray& piece);
    void endStreams();
    void abortStreams();
    int openStreams() const;

    QList<RecordedRequest> requests() const { return m_requests; }
    // The requests made to `path`, in the order they came.
    QList<RecordedRequest> requestsTo(const QString& path) const;
    void clearRequests() { m_requests.clear(); }

signals:
    void requestReceived(const vesk::test::RecordedRequest& request);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    ScriptedResponse pick(const RecordedRequest& request);
    void answer(QTcpSocket* socket, const ScriptedResponse& response);

    quint16 m_port = 0;
    Handler m_handler;
    QMap<QPair<QByteArray, QString>, QList<ScriptedResponse>> m_once;
    QMap<QPair<QByteArray, QString>, ScriptedResponse> m_standing;
    QList<RecordedRequest> m_requests;
    QList<QPair<QPointer<QTcpSocket>, ScriptedResponse>> m_held;
    QList<QPointer<QTcpSocket>> m_streams;
};

// The address of a loopback port that nothing listens on (taken and let go at once), for a service out of reach:
// connections to it are refused. Empty when no port could be taken.
QString refusingBaseUrl();

}  // namespace vesk::test
