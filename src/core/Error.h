#pragma once

#include <QString>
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

}  // namespace vesk
