#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace vesk {

// A saved take: its file in the drafts folder and the entry of "drafts.json" that describes it. The store keeps
// nothing in memory: every operation reads the index again, on the GUI thread.
struct ScreenRecordingDraft {
    QString id;
    QString title;
    QString fileName;
    QDateTime createdAt;
    double duration = 0.0;
    QString transcriptText;
    std::optional<QString> workspaceID;

    bool operator==(const ScreenRecordingDraft&) const = default;

    static constexpr int maximumDrafts = 20;
    // A take file smaller than this holds no picture.
    static constexpr qint64 smallestTakeBytes = 50000;

    // The title a take gets when it is saved: "Screen recording <date> <time>" of when it was recorded.
    static QString defaultTitle(const QDateTime& recordedAt);

    // The drafts folder, created when missing; throws Error when it cannot be created.
    static QString supportFolderURL();
    // The drafts folder, created when missing; none when it cannot be created (no folder is made elsewhere).
    static std::optional<QString> draftsFolderURL();
    // The index in file order; empty when it is missing or unreadable. An index that does not decode is set aside
    // (renamed beside itself) so that the next write cannot replace the only list of the earlier takes; drafts
    // that do not decode are left out, the others read on.
    static QList<ScreenRecordingDraft> readDrafts();
    static void saveDrafts(const QList<ScreenRecordingDraft>& drafts);
    // The drafts whose takes exist, newest first; rewrites the index without the others.
    static QList<ScreenRecordingDraft> loadDrafts();
    // Copies a finished take into the folder and records it first in the index; throws Error on failure, the
    // index then unchanged.
    static ScreenRecordingDraft importTake(const QString& source, const QString& title, double duration,
                                           const QString& transcriptText, const std::optional<QString>& workspaceID);
    static void deleteDraft(const QString& id);
    // Records a take already in the folder first in the index; beyond the maximum the oldest takes are removed.
    static void addFirst(const ScreenRecordingDraft& draft);

    // Whether the name has the form the program gives a take: "<upper-case UUID>.mp4".
    static bool isTakeFileName(const QString& fileName);
    // The take's clicks file beside it: "<id>.clicks.json".
    static QString clicksFileName(const QString& fileName);
    // The take's path, or none when the index names something other than a take file name of the program's form.
    static std::optional<QString> filePath(const QString& fileName);
};

}  // namespace vesk
