#include "core/Error.h"

namespace vesk {

Error::Error(const QString& description) : std::runtime_error(description.toStdString()), m_description(description) {}

TimeoutError::TimeoutError(const QString& description) : Error(description) {}

CancelledError::CancelledError() : Error(QStringLiteral("The operation was cancelled.")) {}

QString exceptionText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

}  // namespace vesk
