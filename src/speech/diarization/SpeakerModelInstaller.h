#pragma once

#include "platform/SpeakerDiarizer.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>

namespace vesk {

// Puts the speaker-model files into a speaker-model folder. The source is a base URL: the application's own data
// folder (a file URL) or a web server; either way the files are fetched the same way, from
// "<source>/<organisation>/<name>/<revision>/<file>", and each is written atomically so that an interrupted run
// never leaves a half-written file that looks complete.
class SpeakerModelInstaller {
public:
    // Fetches every file the folder lacks. Progress runs from 0 to 1 over the files still to fetch, on the thread
    // that awaits. Throws vesk::Error naming the file that could not be fetched or written.
    static QCoro::Task<> install(QUrl source, QString repository, QString revision, QString destination,
                                 SpeakerModelDownloadProgress progress = {});

    // The speaker models that come with the application, in its shipped data folder; an invalid URL when they
    // are not there.
    static QUrl defaultSource();

    // True when `repository` is "<organisation>/<name>" of plain names and `revision` a plain name: both become
    // parts of a folder path and of a URL.
    static bool isValidRepository(const QString& repository);
    static bool isValidRevision(const QString& revision);

    // Whether the folder holds every model file.
    static bool isComplete(const QString& folder);

    // Time without progress (on the shared clock) after which one file's transfer is abandoned.
    static constexpr std::chrono::milliseconds transferTimeout{std::chrono::seconds(60)};
};

}  // namespace vesk
