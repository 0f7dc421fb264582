#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace vesk::test {

// Sets (or unsets) one variable of this process's environment and puts back what it held (or nothing) when it goes.
// A suite that points DISPLAY at a server of its own must not leave it pointing there once the server is gone:
// the next test program to start a server is given the same number, and a library of ours that opens DISPLAY
// then talks to that program's server, and ends this process when it goes away.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const QByteArray& value) : ScopedEnvironmentVariable(name, std::nullopt)
    {
        qputenv(name, value);
    }
    // Unsets the variable for as long as the object lives.
    ScopedEnvironmentVariable(const char* name, std::nullopt_t) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_previous = qgetenv(name);
        qunsetenv(name);
    }
    ~ScopedEnvironmentVariable()
    {
        if (m_previous)
            qputenv(m_name, *m_previous);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    const char* m_name;
    std::optional<QByteArray> m_previous;
};

}  // namespace vesk::test
