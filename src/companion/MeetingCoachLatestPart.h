#pragma once

#include <QStringView>

namespace vesk::MeetingCoach {

// Where the latest part of `text` that weighs at most `tenths` tenths of a token by the review request's estimate
// begins: the place from which a line too long for a review is sent. It begins with a whole user-perceived character
// (a letter with its marks, a Thai consonant with its vowel signs, an emoji), and where the text is in a script
// written with spaces between words, with a whole word, unless no word begins in that part. `text.size()` when not
// even its last character fits.
qsizetype latestPartStart(QStringView text, qsizetype tenths);

}  // namespace vesk::MeetingCoach
