#pragma once

#include <QList>
#include <QPoint>
#include <QString>

namespace vesk::test {

// The colour of a decoded picture, told apart by its chroma a quarter in from the top left (or at a probe).
enum class CentreColour { red, green, blue, black, other };

// What a player sees of a take: the colour of every picture and the loudness of its sound.
struct DecodedTake {
    bool opened = false;
    QList<CentreColour> pictures;
    // For every picture, the colour at each of the probes asked for, in their order.
    QList<QList<CentreColour>> probed;
    double soundRms = 0.0;
    double soundSeconds = 0.0;
};

// `probes` are points of the picture in its own pixels.
DecodedTake decodeTake(const QString& path, const QList<QPoint>& probes = {});

}  // namespace vesk::test
