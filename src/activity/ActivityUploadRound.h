#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <optional>

namespace vesk {

class ActivityBlockBuffer;
class ActivitySessionAccess;
class BrowserTabDetector;
class VeskRecorderAPI;

// How one upload round ended, for the tracking service to publish.
struct ActivityUploadOutcome {
    enum class Kind { skipped, emptyBatch, uploaded, unavailable, failed };
    Kind kind = Kind::skipped;
    std::optional<int> bufferedBlockCount;  // emptyBatch and uploaded
    QString notice;                         // uploaded and unavailable
    QString error;                          // failed
};

// One round: the buffered blocks, trimmed around calls, posted to the web service and removed once it accepted
// them. Nothing is retried inside a round; blocks stay buffered for the next one whatever goes wrong.
class ActivityUploadRound {
public:
    static constexpr int batchLimit = 200;

    ActivityUploadRound(ActivityBlockBuffer& buffer, VeskRecorderAPI& api, const BrowserTabDetector& tabs);

    QCoro::Task<ActivityUploadOutcome> run(const ActivitySessionAccess* session);

private:
    ActivityBlockBuffer& m_buffer;
    VeskRecorderAPI& m_api;
    const BrowserTabDetector& m_tabs;
};

}  // namespace vesk
