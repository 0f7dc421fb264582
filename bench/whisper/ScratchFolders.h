#pragma once

#include <QString>

namespace vesk::bench {

// Folders a run writes checkpoints into (one of the meeting model's shape is 1.6 GB), removed however the run ends:
// by their owner as usual, and by this guard when the run is interrupted (SIGINT, SIGTERM) or ended by an error
// (a failed write throws out of a benchmark, and an uncaught error ends the process without unwinding to the
// owner's destructor).
class ScratchFolders {
public:
    ScratchFolders() = delete;

    // Once, first thing in main: the signal handlers, the thread that removes the folders for them, and the
    // handler of an uncaught error.
    static void install();
    // Removes every folder still guarded. Safe to call from the handlers above only.
    static void removeAll();

    // Guards `path` (which need not exist yet) from construction until destruction or `keep`.
    class Guard {
    public:
        explicit Guard(QString path);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        // The folder is finished and wanted: an interruption from now on leaves it.
        void keep();

    private:
        QString m_path;
        bool m_guarded = true;
    };
};

}  // namespace vesk::bench
