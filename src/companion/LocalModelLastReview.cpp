#include "companion/LocalModelLastReview.h"

#include "companion/ServerText.h"

#include <QHash>

namespace vesk {

namespace {

using ServerModel = std::pair<QString, QString>;

// The failed last reviews by server and model, in their sentences.
QHash<ServerModel, QString>& failedReviews()
{
    static QHash<ServerModel, QString> failed;
    return failed;
}

ServerModel reviewKey(const QUrl& server, const QString& model)
{
    return {server.toString(), model.trimmed()};
}

}  // namespace

void LocalModelLastReview::note(const QUrl& server, const QString& model,
                                const MeetingCoachLanguageModel::Response& response)
{
    if (response.draft)
        failedReviews().remove(reviewKey(server, model));
    else
        failedReviews().insert(reviewKey(server, model), ServerText::sentence(response.errorDescription));
}

QString LocalModelLastReview::readySentence(const QUrl& server, const QString& model)
{
    QString sentence = QStringLiteral("Ready: %1").arg(model.trimmed());
    // Still ready: the server may have been started again with what it lacked since.
    if (const auto failed = failedReviews().constFind(reviewKey(server, model)); failed != failedReviews().cend())
        sentence += QStringLiteral(", but the last review failed. ") + *failed;
    return sentence;
}

void LocalModelLastReview::forgetAll()
{
    failedReviews().clear();
}

}  // namespace vesk
