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

}  // namespace vesk::bench
