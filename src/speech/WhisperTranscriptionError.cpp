#include "speech/WhisperTranscriptionError.h"

namespace vesk {

WhisperTranscriptionError::WhisperTranscriptionError(Case which) : Error(descriptionOf(which)), m_case(which) {}

QString WhisperTranscriptionError::descriptionOf(Case which)
{
    switch (which) {
    case notLoaded:
        return QStringLiteral("Speech model is not loaded.");
    case modelNotInstalled:
        return QStringLiteral("Speech model is not installed.");
    }
    return {};
}

QString describeError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        return e.description();
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

}  // namespace vesk
