#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace vesk::test {

// Raw meeting audio as the capture writes it (16 kHz mono s16le), spoken by espeak-ng and resampled by sox.
// A tool that cannot run throws std::runtime_error with its message, so a test that needs speech fails loudly.
class SpokenPCM {
public:
    SpokenPCM();
    QByteArray speak(const QString& text, const QString& voice = QStringLiteral("en"));
    static QByteArray silence(double seconds);

private:
    QTemporaryDir m_dir;
    int m_counter = 0;
};

// Writes (replacing) a file; throws when it cannot.
void writeBytes(const QString& path, const QByteArray& bytes);

}  // namespace vesk::test
