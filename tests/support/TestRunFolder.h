#pragma once

#include <QString>

namespace vesk::test {

// Every temporary folder a test program makes (QTemporaryDir, TestHome, the daemons' sockets) goes under one
// folder per run, named after the program, which holds a lock for as long as the run lives. A run that dies
// without its clean-up (SIGKILL, a sanitizer's abort) leaves its folder behind; the next run of the same program
// removes every such folder whose lock nobody holds, so nothing piles up in the temporary folder.
class TestRunFolder {
public:
    // Sweeps the dead runs' folders in `base`, makes this run's folder there and points TMPDIR at it.
    static void enter(const QString& base);
    // This run's folder; empty before enter().
    static QString path();
    // The temporary folder this run's folder was made in: for children that cannot enter this run's folder.
    static QString base();
    // Removes this run's folder at a clean end.
    static void leave();
};

}  // namespace vesk::test
