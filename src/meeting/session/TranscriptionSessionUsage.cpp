#include "meeting/session/TranscriptionSession.h"

#include "config/AppSettings.h"
#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"

#include <QPointer>

namespace vesk {

namespace {

constexpr qint64 recentTranscriptSeconds = 172800;  // 48 hours

}  // namespace

bool TranscriptionSession::hasUnsyncedRecentTranscript(const QDateTime& now) const
{
    if (m_transcript->segments().isEmpty() || m_hasSyncedThisTranscript)
        return false;
    const QDateTime recordedAt = m_run->recordedAt().value_or(now);
    return recordedAt.msecsTo(now) <= recentTranscriptSeconds * 1000;
}

}  // namespace vesk
