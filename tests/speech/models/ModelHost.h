#pragma once

#include "FakeWebService.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <chrono>

namespace vesk::test {

// A model repository on the local fake web service, in the layout the scripted factory downloads: for each
// variant a list of files and the files themselves. A variant may be made to fail or to answer slowly.
class ModelHost {
public:
    ModelHost();
    bool start() { return m_service.start(); }
    QUrl baseUrl() const { return m_service.baseUrl(); }
    FakeWebService& service() { return m_service; }

    // Every variant offers the three components; `complete = false` leaves out the text decoder.
    void offer(const QString& variant, bool complete = true);
    void failWith(const QString& variant, int status) { m_failures.insert(variant, status); }
    // The variant's requests get no answer: the connection closes without a byte, as when the host is unreachable.
    void dropConnections(const QString& variant) { m_dropped.insert(variant); }
    void recover(const QString& variant)
    {
        m_failures.remove(variant);
        m_dropped.remove(variant);
    }
    void slowDown(const QString& variant, std::chrono::milliseconds delay) { m_delays.insert(variant, delay); }
    int requestsFor(const QString& variant) const;

private:
    FakeWebService m_service;
    QMap<QString, QStringList> m_files;
    QMap<QString, int> m_failures;
    QSet<QString> m_dropped;
    QMap<QString, std::chrono::milliseconds> m_delays;
};

}  // namespace vesk::test
