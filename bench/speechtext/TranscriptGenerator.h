#pragma once

#include <QString>
#include <QStringList>

// Meeting-like English text for the benchmarks: common words at their usual frequencies, a long tail of rarer
// words, sentences of varied length with punctuation, and the repeats a recogniser leaves behind.
namespace vesk::bench {

QString generateTranscript(int words, unsigned seed);

// A meeting cut into recognition windows: each window begins by repeating the last few words of the one before,
// as overlapping windows do.
QStringList generateWindows(int windows, int wordsPerWindow, unsigned seed);

// The same for Chinese as the recogniser writes it: no blanks, "，" inside sentences and "。" or "？" at their ends.
// Each window holds at least `charactersPerWindow` characters and begins with at least `overlapCharacters` of the
// one before, cut at words.
QStringList generateChineseWindows(int windows, int charactersPerWindow, int overlapCharacters, unsigned seed);
// Chinese of at least `characters` characters, sentences one after another without blanks.
QString generateChineseTranscript(int characters, unsigned seed);

}  // namespace vesk::bench
