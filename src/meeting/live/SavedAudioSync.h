#pragma once

#include <QString>

namespace vesk {

// Brings one saved audio file to the disk while it is recorded. An append lands in the system's cache, which
// writes it back up to about half a minute later: a power cut or an emptied battery would lose that much. Synced
// every few seconds of audio and at the end of each stretch, the file loses at most the last interval. The
// bookkeeping is done where the appends are counted; the syncs themselves run on the appending thread, outside
// any lock another thread waits on, since a sync can take a disk's whole flush.
class SavedAudioSync {
public:
    // 5 s of 16-kHz audio.
    static constexpr qint64 intervalSamples = 5 * 16000;

    // What is due after a step of the bookkeeping; carried out by `carryOut`.
    struct Due {
        bool file = false;
        bool folder = false;
    };

    explicit SavedAudioSync(QString file);

    // `samples` more were appended; the file was created by this append when `created`.
    Due appended(qint64 samples, bool created);
    // Whatever was appended since the last sync: the end of a stretch.
    Due rest();
    // Runs the syncs `due` names; failures are ignored (the data stays in the cache, as without a sync).
    void carryOut(Due due) const;

    // Told of every sync done, with the synced path (the file, or the folder holding it). Only tests set one; none
    // by default. It is told on the syncing thread, and cleared (null) before it goes.
    class Watcher {
    public:
        virtual ~Watcher() = default;
        virtual void synced(const QString& path) = 0;
    };
    static void setWatcher(Watcher* watcher);

private:
    const QString m_file;
    qint64 m_unsyncedSamples = 0;
};

}  // namespace vesk
