#pragma once

#include <QList>
#include <QString>

namespace vesk::test {

// The colour of a decoded picture, told apart by its chroma a quarter in from the top left.
enum class CentreColour { red, green, blue, other };

// What a player sees of a take: the colour of every picture and the loudness of its sound.
struct DecodedTake {
    bool opened = false;
    QList<CentreColour> pictures;
    double soundRms = 0.0;
    double soundSeconds = 0.0;
};

DecodedTake decodeTake(const QString& path);

}  // namespace vesk::test
