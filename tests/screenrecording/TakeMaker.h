#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>
#include <functional>

namespace vesk::test {

// What a test take shows and sounds like: a picture coloured by the time it is shown, and a mono sound at any
// rate (silence after its end).
struct TakeContent {
    double seconds = 6.0;
    int framesPerSecond = 5;
    QSize size{320, 240};
    std::function<QColor(double seconds)> colourAt = [](double) { return QColor(Qt::green); };
    QList<qint16> sound;
    int soundRate = 48000;
};

// Writes a take the way the recorder does (HEVC with a key frame every second, AAC sound, fragmented MPEG-4);
// returns an empty string and fails the test when it could not.
QString writeTake(const QString& path, const TakeContent& content);

}  // namespace vesk::test
