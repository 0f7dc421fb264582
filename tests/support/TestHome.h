#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <optional>

namespace vesk::test {

// A temporary home for one test: HOME and the XDG data, cache, config and runtime variables point inside it
// until the object is destroyed, when the former values come back and the folder is removed.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString dataHome() const;
    QString cacheHome() const;
    QString configHome() const;
    // A settings file path inside the home, for stores built on QSettings.
    QString settingsFile() const;

private:
    void set(const char* name, const QString& value);

    QTemporaryDir m_dir;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

}  // namespace vesk::test
