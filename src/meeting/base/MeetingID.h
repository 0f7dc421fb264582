#pragma once

#include <QString>

namespace vesk::MeetingID {

// A new meeting identifier: a random UUID in its upper-case standard text form.
QString create();
// True only for the upper-case standard UUID form. Identifiers read from files name other files, so anything
// else (a path, a lower-case or braced form) is refused before a path is built from it.
bool isValid(const QString& text);

}  // namespace vesk::MeetingID
