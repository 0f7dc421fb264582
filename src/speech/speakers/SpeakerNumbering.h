#pragma once

#include <QMap>
#include <QPair>
#include <QString>
#include <optional>

namespace vesk {

// The numbers behind "Speaker N" for both streams of one meeting. A speaker gets the smallest number no other
// speaker of either stream holds the first time it is shown as a numbered speaker, and keeps it until its
// stream's registry is reset. So a number shown once never moves to another person, and the microphone's and the
// system audio's extra speakers never share one.
class SpeakerNumbering {
public:
    int number(const QString& stream, qint64 id);
    // The number the speaker holds; none before it was first shown as a numbered speaker.
    std::optional<int> held(const QString& stream, qint64 id) const;
    // Gives a speaker the number it was shown with before (a saved meeting's lines), whoever holds it: a number
    // never moves to another person, and speakers numbered later take numbers none holds.
    void keep(const QString& stream, qint64 id, int number);
    // Frees the numbers of one stream's speakers.
    void release(const QString& stream);

private:
    QMap<QPair<QString, qint64>, int> m_numbers;
};

}  // namespace vesk
