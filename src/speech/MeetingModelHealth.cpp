#include "speech/MeetingModelHealth.h"

#include "platform/ModelFilesDamagedError.h"
#include "speech/WhisperTranscriptionError.h"

namespace vesk {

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
    setFailure(Failure{causeOf(error, folderPresent), describeError(error)});
}

void MeetingModelHealth::noteMissing()
{
    setFailure(Failure{Cause::missing, WhisperTranscriptionError::descriptionOf(WhisperTranscriptionError::modelNotInstalled)});
}

void MeetingModelHealth::noteLoaded()
{
    setFailure(std::nullopt);
}

void MeetingModelHealth::noteReplaced()
{
    m_mayLoad = true;
    setFailure(std::nullopt);
}

void MeetingModelHealth::setFailure(std::optional<Failure> failure)
{
    if (failure == m_failure)
        return;
    m_failure = std::move(failure);
    emit failureChanged();
}

}  // namespace vesk
