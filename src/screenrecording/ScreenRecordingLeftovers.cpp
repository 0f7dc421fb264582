#include "screenrecording/ScreenRecordingLeftovers.h"

#include "core/Error.h"
#include "platform/MediaFileProbe.h"
#include "screenrecording/ScreenRecordingDraft.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <optional>

namespace vesk::ScreenRecordingLeftovers {

namespace {

Q_LOGGING_CATEGORY(lcLeftovers, "ScreenRecordingLeftovers", QtInfoMsg)

constexpr auto kPartialSuffix = ".part";

// The take's length when it is big enough to hold a picture and opens as a video.
std::optional<double> videoLength(const MediaFileProbe& probe, const QFileInfo& take)
{
    if (take.size() <= ScreenRecordingDraft::smallestTakeBytes)
        return std::nullopt;
    const auto media = probe.inspect(take.filePath());
    if (!media || media->videoTracks <= 0)
        return std::nullopt;
    return std::isfinite(media->durationSeconds) ? std::max(media->durationSeconds, 0.0) : 0.0;
}

}  // namespace

void recover(const MediaFileProbe& probe)
{
    QString folder;
    try {
        folder = ScreenRecordingDraft::supportFolderURL();
    } catch (const Error&) {
        return;
    }
    QSet<QString> listed;
    for (const ScreenRecordingDraft& draft : ScreenRecordingDraft::readDrafts())
        listed.insert(draft.fileName);
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (name.endsWith(QLatin1String(kPartialSuffix))) {
            QFile::remove(entry.filePath());
            continue;
        }
        if (!ScreenRecordingDraft::isTakeFileName(name) || listed.contains(name))
            continue;
        if (const std::optional<double> length = videoLength(probe, entry)) {
            ScreenRecordingDraft draft;
            draft.id = entry.completeBaseName();
            draft.fileName = name;
            draft.createdAt = entry.lastModified().toUTC();
            draft.title = ScreenRecordingDraft::defaultTitle(draft.createdAt);
            draft.duration = *length;
            ScreenRecordingDraft::addFirst(draft);
            qCInfo(lcLeftovers) << "An unlisted take was added to the saved recordings:" << name;
        } else {
            QFile::remove(entry.filePath());
            QFile::remove(QDir(folder).filePath(ScreenRecordingDraft::clicksFileName(name)));
            qCInfo(lcLeftovers) << "An unlisted take that does not open was removed:" << name;
        }
    }
}

}  // namespace vesk::ScreenRecordingLeftovers
