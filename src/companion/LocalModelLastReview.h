#pragma once

#include "companion/MeetingCoachOnDeviceGenerator.h"

#include <QString>
#include <QUrl>

namespace vesk {

// How the last review asked of each model server and model ended, while it ended in a failure. A server's model
// list answers whether or not its reviews do (a server that wants an API key, a context too small for the prompt,
// a computer too slow for the bound), so without this the status line would say "Ready" of a server whose every
// review fails. Kept for the life of the program, on the thread that runs the reviews.
class LocalModelLastReview {
public:
    // The review of `model` that ended at `server`: a failure, of whatever kind, stands in its own sentence until a
    // review there answers with a draft. A review given up by its caller says nothing of the server: not noted.
    static void note(const QUrl& server, const QString& model, const MeetingCoachLanguageModel::Response& response);
    // The status line of a server that lists `model`: "Ready: model", and the last review's failure while it stands.
    static QString readySentence(const QUrl& server, const QString& model);
    // Forgets every server's last review. For test programs, whose servers listen on ports of the system's choosing
    // one after another: a new server on a port used before is not the one whose review failed there.
    static void forgetAll();
};

}  // namespace vesk
