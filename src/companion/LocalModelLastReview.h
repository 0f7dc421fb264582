#pragma once

#include "companion/MeetingCoachOnDeviceGenerator.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>
#include <utility>

namespace vesk {

// What the reviews asked of each model server and model say of it: the last one's failure, while it stands, and
// the reviews being written there now. A server's model list answers whether or not its reviews do (a server that
// wants an API key, a context too small for the prompt, a computer too slow for the bound), so without this the
// status line would say "Ready" of a server whose every review fails; and while a new review is written, the last
// one's failure is not what a user should read of it. One record for the program, on the GUI thread, where the
// reviews run; a view that shows the status line follows `changed`.
class LocalModelLastReview : public QObject {
    Q_OBJECT
public:
    static LocalModelLastReview& shared();

    // One review of `model` at `server`, under way from its making. Ended with its response: a failure, of
    // whatever kind, stands in its own sentence until a review there answers with a draft. Dropped without one
    // (given up by its caller), it says nothing of the server, and what stood before stands again.
    class Writing {
    public:
        Writing(const QUrl& server, const QString& model);
        ~Writing();
        Writing(const Writing&) = delete;
        Writing& operator=(const Writing&) = delete;
        void end(const MeetingCoachLanguageModel::Response& response);

    private:
        std::pair<QString, QString> m_key;
        bool m_ended = false;
    };

    // The status line of a server that lists `model`: "Ready: model", and what the reviews there say.
    QString readySentence(const QUrl& server, const QString& model) const;
    // Forgets every server's last review. For test programs, whose servers listen on ports of the system's choosing
    // one after another: a new server on a port used before is not the one whose review failed there.
    void forgetAll();

signals:
    // A review began or ended somewhere: a status line may read otherwise now.
    void changed();

private:
    using ServerModel = std::pair<QString, QString>;
    static ServerModel key(const QUrl& server, const QString& model);
    void begin(const ServerModel& key);
    void finish(const ServerModel& key, const MeetingCoachLanguageModel::Response* response);

    QHash<ServerModel, QString> m_failed;  // the failed last reviews, in their sentences
    QHash<ServerModel, int> m_writing;     // the reviews under way; more than one while a given-up one winds down
};

}  // namespace vesk
