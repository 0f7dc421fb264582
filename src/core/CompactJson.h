#pragma once

#include <QByteArray>
#include <QStringView>
#include <cstdint>

namespace vesk::CompactJson {

// JSON values appended as text, byte for byte as QJsonDocument's compact form writes them, for files of many small
// records (a long meeting's lines) where building a document for each record costs far more than its text.
// A record written with these reads as the document form wrote it only if its keys come in the order a QJsonObject
// keeps them (sorted).

// A string with its quotes: '"', '\' and control characters escaped (the short escapes where JSON has them), other
// characters as UTF-8; a lone surrogate, which UTF-8 cannot hold, as a \u escape.
void appendString(QByteArray& out, QStringView text);
// A finite number in its shortest exact form, a whole one within 2^53 as an integer; null otherwise, as JSON has no
// other.
void appendNumber(QByteArray& out, double number);
void appendInteger(QByteArray& out, std::int64_t number);

}  // namespace vesk::CompactJson
