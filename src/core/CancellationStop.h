#pragma once

#include "core/Cancellation.h"

#include <QMetaObject>
#include <stop_token>

namespace vesk {

// A cancellation as a computation on another thread asks it: the stop is requested once the token is cancelled
// (at once when it already is). One per piece of work, so that cancelling one attempt stops that attempt only.
// Lives on the token's thread.
class CancellationStop {
public:
    explicit CancellationStop(const CancellationToken& token);
    ~CancellationStop();

    CancellationStop(const CancellationStop&) = delete;
    CancellationStop& operator=(const CancellationStop&) = delete;

    std::stop_token token() const { return m_source.get_token(); }

private:
    std::stop_source m_source;
    QMetaObject::Connection m_connection;
};

}  // namespace vesk
