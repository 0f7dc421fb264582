#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

namespace vesk {

// Expected failures travel as exceptions derived from this class; `description()` is the sentence a user sees.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& description);
    QString description() const { return m_description; }

private:
    QString m_description;
};

// Raised by `withTimeout` when the time-out wins the race.
class TimeoutError : public Error {
public:
    explicit TimeoutError(const QString& description = QStringLiteral("The operation timed out."));
};

// Raised inside a task that observed its cancellation.
class CancelledError : public Error {
public:
    CancelledError();
};

// The text an exception carries (its `what()`), for logs that name a failure next to its user-facing sentence.
QString exceptionText(const std::exception_ptr& error);

}  // namespace vesk
