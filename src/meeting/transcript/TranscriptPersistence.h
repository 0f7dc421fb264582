#pragma once

#include "meeting/transcript/CheckpointSummary.h"
#include "meeting/transcript/TranscriptSegment.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>

namespace vesk {

// The four files of one meeting in <data>/Recordings: "<id>-me.pcm" and "<id>-them.pcm" (16 kHz mono s16le, no
// header), "<id>-segments.jsonl" (one segment per line) and "<id>-checkpoint.json" (replaced atomically). Every
// field is fixed at creation, so one instance is shared by the GUI thread and both capture queues without a lock.
// A failed write leaves the previous file in place; the two replacing writes say so, with the reason.
class TranscriptPersistence {
public:
    // None when the identifier is not an upper-case UUID or the folder cannot be created; the meeting then runs
    // without files.
    static std::optional<TranscriptPersistence> create(const QString& meetingID);
    // The Recordings folder, created with its parents; none when it cannot be created.
    static std::optional<QString> recordingsDirectory();

    const QString& meetingID() const { return m_meetingID; }
    const QString& segmentsPath() const { return m_segmentsPath; }
    const QString& checkpointPath() const { return m_checkpointPath; }
    const QString& micPCMPath() const { return m_micPCMPath; }
    const QString& themPCMPath() const { return m_themPCMPath; }

    // Whether either stream's audio file exists (what a pass over the saved audio would read).
    bool hasAudioOnDisk() const;

    // Adds the bytes to the end of the file with one write; empty data creates no file. The file is created
    // private, and a link at its place is not followed.
    static void appendData(const QByteArray& data, const QString& path);
    // Whole 16-bit samples in the file; 0 for a missing or unreadable file.
    static qint64 sampleCount(const QString& path);
    // The meeting's length after an interruption, from its checkpoint and what its audio files hold now.
    double restoredLength(const TranscriptCheckpoint& checkpoint) const;
    // The bytes of samples [startSample, endSample) (to the end of the file without an end); empty on failure.
    static QByteArray readPCMSamples(const QString& path, qint64 startSample, std::optional<qint64> endSample = {});

    // Adds one segment line to the segment file.
    void appendSegment(const PersistedTranscriptSegment& segment) const;
    // Every segment line that decodes, in file order; cut or corrupt lines are skipped.
    QList<PersistedTranscriptSegment> loadSegments() const;
    // Replaces the segment file atomically; an empty list leaves an empty file. False when the new file could not be
    // written (the old one stays), with the reason in `error`.
    bool rewriteSegments(const QList<PersistedTranscriptSegment>& segments, QString* error = nullptr) const;
    // The meeting's checkpoint; none when it is missing or does not decode.
    std::optional<TranscriptCheckpoint> loadCheckpoint() const;
    // Replaces the checkpoint file atomically; false when the new file could not be written (the old one stays),
    // with the reason in `error`.
    bool writeCheckpoint(const TranscriptCheckpoint& checkpoint, QString* error = nullptr) const;
    // Called with the checkpoint's path once the new content is in its temporary file, before it replaces the old
    // one; false refuses the replacement, as a disk that fails it would. Only tests set it (to end the program at
    // exactly that point, or to refuse the write); none by default.
    static void setCheckpointCommitHook(std::function<bool(const QString& path)> hook);
    // Told of each checkpoint read in full (its lines decoded), so that a test can count what a look at the history
    // decodes; none by default.
    class CheckpointReadObserver {
    public:
        virtual ~CheckpointReadObserver() = default;
        virtual void checkpointReadInFull(const QString& path) = 0;
    };
    static void setCheckpointReadObserver(CheckpointReadObserver* observer);
    // Checkpoint and segment file with the temporary copies killed writes of them left, then both audio files;
    // failures are skipped.
    void deleteTranscriptFiles() const;
    void deleteAudioFiles() const;
    // Called with a meeting file's path before the two deletions above remove it. Only tests set it (to end the
    // program between two removals); none by default.
    static void setRemovalHook(std::function<void(const QString& path)> hook);
    // Removes the files of every meeting in the folder that has no checkpoint, but `meetingInUse`'s: what a deletion
    // cut short by a kill left (no start restores or lists a meeting without its checkpoint, so nothing else ever
    // would). For the start only, before any meeting but `meetingInUse` can be writing its first files.
    static void finishCutShortDeletions(const std::optional<QString>& meetingInUse);

    // Checkpoints of the folder whose later time stamp is at most `maxAgeSeconds` before `now`, latest update
    // first. Older checkpoint sets are deleted with their meeting's files, but for those `stillWanted` keeps (left
    // in place, not returned); a checkpoint that cannot be decoded or names no valid meeting is skipped and left
    // where it is.
    static QList<TranscriptCheckpoint> scanCheckpoints(
        double maxAgeSeconds, const QDateTime& now = QDateTime::currentDateTimeUtc(),
        const std::function<bool(const TranscriptCheckpoint& older)>& stillWanted = {});

    // The checkpoints of the folder read for their dates and marks only, their lines stepped over (CheckpointSummary),
    // in no order: those a full read would refuse for these fields, that name another meeting than their file's or
    // no valid meeting, are left out. Nothing is deleted; what acts on a checkpoint reads it in full first.
    // `passedOver`: meetings whose checkpoints are not read (one on screen, whose file is as large as its meeting).
    static QList<CheckpointSummary> scanCheckpointSummaries(const QSet<QString>& passedOver = {});

    // Ages used by recovery and by the history import.
    static constexpr double recoveryMaxAgeSeconds = 172800;   // 48 hours
    static constexpr double historyMaxAgeSeconds = 2592000;   // 30 days
    static constexpr int bytesPerSample = 2;

private:
    TranscriptPersistence(const QString& folder, const QString& meetingID);
    static QString filePath(const QString& folder, const QString& meetingID, const char* suffix);

    QString m_meetingID;
    QString m_segmentsPath;
    QString m_checkpointPath;
    QString m_micPCMPath;
    QString m_themPCMPath;
};

}  // namespace vesk
