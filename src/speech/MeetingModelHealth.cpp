#include "speech/MeetingModelHealth.h"

#include "platform/ModelFilesDamagedError.h"
#include "speech/WhisperTranscriptionError.h"
#include "speech/models/ModelPaths.h"

#include <QDirIterator>
#include <QFileInfo>

namespace vesk {

namespace {

// A model folder holds a handful of files; a folder with far more is not one, and is not read further.
constexpr int kMostFilesLooked = 256;

}  // namespace

MeetingModelHealth& MeetingModelHealth::shared()
{
    static MeetingModelHealth* instance = new MeetingModelHealth;  // lives as long as the process
    return *instance;
}

MeetingModelHealth::Cause MeetingModelHealth::causeOf(const std::exception_ptr& error, bool folderPresent)
{
    if (!folderPresent)
        return Cause::missing;
    try {
        std::rethrow_exception(error);
    } catch (const ModelFilesDamagedError&) {
        return Cause::damaged;
    } catch (const WhisperTranscriptionError& engine) {
        if (engine.which() == WhisperTranscriptionError::modelNotInstalled)
            return Cause::missing;
    } catch (...) {
    }
    return Cause::couldNotLoad;
}

QString MeetingModelHealth::causeName(Cause cause)
{
    switch (cause) {
    case Cause::missing:
        return QStringLiteral("missing");
    case Cause::damaged:
        return QStringLiteral("damaged");
    case Cause::couldNotLoad:
        break;
    }
    return QStringLiteral("could_not_load");
}

void MeetingModelHealth::noteLoadFailed(const std::exception_ptr& error, bool folderPresent)
{
    m_mayLoad = false;
    const Cause cause = causeOf(error, folderPresent);
    m_damagedFiles = cause == Cause::damaged ? filesOnDisk() : QStringList();
    setFailure(Failure{cause, describeError(error)}, false);
}

void MeetingModelHealth::noteMissing()
{
    m_damagedFiles.clear();
    setFailure(Failure{Cause::missing, WhisperTranscriptionError::descriptionOf(WhisperTranscriptionError::modelNotInstalled)},
               false);
}

void MeetingModelHealth::noteLoaded()
{
    m_damagedFiles.clear();
    setFailure(std::nullopt, true);
}

void MeetingModelHealth::noteReplaced()
{
    m_mayLoad = true;
    m_damagedFiles.clear();
    setFailure(std::nullopt, true);
}

void MeetingModelHealth::reset()
{
    m_mayLoad = true;
    m_damagedFiles.clear();
    setFailure(std::nullopt, false);
}

void MeetingModelHealth::allowLoad()
{
    m_mayLoad = true;
    checkFiles();
}

void MeetingModelHealth::checkFiles()
{
    if (!m_failure)
        return;
    // "Missing" is decided as the start's check decides it: no folder of the model resolves.
    const bool mended = m_failure->cause == Cause::damaged     ? filesOnDisk() != m_damagedFiles
                        : m_failure->cause == Cause::missing ? ModelPaths::meetingModelFolder().has_value()
                                                             : false;
    if (!mended)
        return;
    m_mayLoad = true;
    m_damagedFiles.clear();
    setFailure(std::nullopt, true);
}

void MeetingModelHealth::noteFetching(bool fetching)
{
    if (fetching == m_fetching)
        return;
    m_fetching = fetching;
    emit failureChanged();
}

QStringList MeetingModelHealth::filesOnDisk()
{
    const std::optional<QString> folder = ModelPaths::meetingModelFolder();
    if (!folder)
        return {};
    QStringList files{*folder};
    QDirIterator it(*folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext() && files.size() <= kMostFilesLooked) {
        const QFileInfo file(it.next());
        files << QStringLiteral("%1 %2 %3")
                     .arg(file.filePath())
                     .arg(file.size())
                     .arg(file.lastModified().toMSecsSinceEpoch());
    }
    files.sort();
    return files;
}

void MeetingModelHealth::setFailure(std::optional<Failure> failure, bool inPlace)
{
    if (failure == m_failure && inPlace == m_inPlace)
        return;
    m_failure = std::move(failure);
    m_inPlace = inPlace;
    emit failureChanged();
}

}  // namespace vesk
