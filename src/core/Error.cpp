#include "core/Error.h"

namespace vesk {

Error::Error(const QString& description) : std::runtime_error(description.toStdString()), m_description(description) {}

TimeoutError::TimeoutError(const QString& description) : Error(description) {}

CancelledError::CancelledError() : Error(QStringLiteral("The operation was cancelled.")) {}

}  // namespace vesk
