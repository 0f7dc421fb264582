#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <optional>

namespace vesk {

// The desktop's store of small secrets, addressed by a service name and an account name; each pair holds at
// most one secret. Calls are asynchronous coroutines started on the GUI thread; none of them blocks the thread
// or runs a nested event loop, and each ends within the store's own time-out. There is no fallback: when the
// store cannot be reached, nothing is written anywhere else.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The secret's bytes as stored. None when there is no such item or it cannot be read (no store running,
    // locked, access denied, no answer in time): callers treat every failure to read as absence.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) = 0;
    // Stores the text as the pair's secret, replacing any former one. 0 on success; otherwise a non-zero status
    // that names the failure (the implementation documents its values).
    virtual QCoro::Task<int> write(QString service, QString account, QString secret) = 0;
    // Removes the pair's secret. 0 when the pair holds none afterwards (removed, or there was none); otherwise the
    // status that names the failure (locked, no store running, no answer in time), and the secret may still be there.
    virtual QCoro::Task<int> remove(QString service, QString account) = 0;
};

}  // namespace vesk
