#include "TestHome.h"

#include <QDir>

namespace vesk::test {

TestHome::TestHome()
{
    if (!m_dir.isValid())
        qFatal("TestHome: could not create a temporary folder");
    set("HOME", m_dir.path());
    set("XDG_DATA_HOME", dataHome());
    set("XDG_CACHE_HOME", cacheHome());
    set("XDG_CONFIG_HOME", configHome());
    for (const QString& folder : {dataHome(), cacheHome(), configHome()})
        QDir().mkpath(folder);
}

TestHome::~TestHome()
{
    for (const auto& [name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QString TestHome::dataHome() const { return m_dir.path() + QStringLiteral("/.local/share"); }
QString TestHome::cacheHome() const { return m_dir.path() + QStringLiteral("/.cache"); }
QString TestHome::configHome() const { return m_dir.path() + QStringLiteral("/.config"); }
QString TestHome::settingsFile() const { return configHome() + QStringLiteral("/vesk-test-settings.ini"); }

void TestHome::set(const char* name, const QString& value)
{
    const QByteArray key(name);
    if (m_saved.find(key) == m_saved.end())
        m_saved[key] = qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    qputenv(name, value.toUtf8());
}

}  // namespace vesk::test
