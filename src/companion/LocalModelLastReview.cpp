#include "companion/LocalModelLastReview.h"

#include "companion/ServerText.h"

namespace vesk {

LocalModelLastReview& LocalModelLastReview::shared()
{
    // Never destroyed: a review's coroutine may still hold its Writing while the program leaves.
    static auto* record = new LocalModelLastReview;
    return *record;
}

LocalModelLastReview::ServerModel LocalModelLastReview::key(const QUrl& server, const QString& model)
{
    return {server.toString(), model.trimmed()};
}

LocalModelLastReview::Writing::Writing(const QUrl& server, const QString& model) : m_key(key(server, model))
{
    shared().begin(m_key);
}

LocalModelLastReview::Writing::~Writing()
{
    if (!m_ended)
        shared().finish(m_key, nullptr);
}

void LocalModelLastReview::Writing::end(const MeetingCoachLanguageModel::Response& response)
{
    if (std::exchange(m_ended, true))
        return;
    shared().finish(m_key, &response);
}

void LocalModelLastReview::begin(const ServerModel& key)
{
    ++m_writing[key];
    emit changed();
}

void LocalModelLastReview::finish(const ServerModel& key, const MeetingCoachLanguageModel::Response* response)
{
    if (auto writing = m_writing.find(key); writing != m_writing.end() && --*writing <= 0)
        m_writing.erase(writing);
    if (response && response->draft)
        m_failed.remove(key);
    else if (response)
        m_failed.insert(key, ServerText::sentence(response->errorDescription));
    emit changed();
}

QString LocalModelLastReview::readySentence(const QUrl& server, const QString& model) const
{
    const ServerModel reviewed = key(server, model);
    const QString ready = QStringLiteral("Ready: %1").arg(reviewed.second);
    if (m_writing.contains(reviewed))
        return ready + QStringLiteral("; a review is being written.");
    // Still ready: the server may have been started again with what it lacked since.
    if (const auto failed = m_failed.constFind(reviewed); failed != m_failed.cend())
        return ready + QStringLiteral(", but the last review failed. ") + *failed;
    return ready;
}

void LocalModelLastReview::forgetAll()
{
    m_failed.clear();
    m_writing.clear();
    emit changed();
}

}  // namespace vesk
