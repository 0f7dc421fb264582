#include "core/CompactJson.h"

#include <QLocale>
#include <charconv>
#include <cmath>

namespace vesk::CompactJson {

namespace {

// 2^53: up to here a double holds every whole number.
constexpr double wholeNumbersExactUpTo = 9007199254740992.0;

// The longest form one UTF-16 unit takes: a \u escape.
constexpr qsizetype longestUnitForm = 6;

char hexDigit(unsigned value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

char* writeUnicodeEscape(char* cursor, char16_t unit)
{
    *cursor++ = '\\';
    *cursor++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4)
        *cursor++ = hexDigit((unit >> shift) & 0xf);
    return cursor;
}

char shortEscape(char16_t unit)
{
    switch (unit) {
    case u'"': return '"';
    case u'\\': return '\\';
    case u'\b': return 'b';
    case u'\f': return 'f';
    case u'\n': return 'n';
    case u'\r': return 'r';
    case u'\t': return 't';
    default: return 0;
    }
}

char* writeAscii(char* cursor, char16_t unit)
{
    if (unit >= 0x20 && unit != u'"' && unit != u'\\') {
        *cursor++ = char(unit);
    } else if (const char escape = shortEscape(unit)) {
        *cursor++ = '\\';
        *cursor++ = escape;
    } else {
        cursor = writeUnicodeEscape(cursor, unit);
    }
    return cursor;
}

char* writeUtf8(char* cursor, char32_t codePoint)
{
    if (codePoint < 0x800) {
        *cursor++ = char(0xc0 | (codePoint >> 6));
    } else if (codePoint < 0x10000) {
        *cursor++ = char(0xe0 | (codePoint >> 12));
        *cursor++ = char(0x80 | ((codePoint >> 6) & 0x3f));
    } else {
        *cursor++ = char(0xf0 | (codePoint >> 18));
        *cursor++ = char(0x80 | ((codePoint >> 12) & 0x3f));
        *cursor++ = char(0x80 | ((codePoint >> 6) & 0x3f));
    }
    *cursor++ = char(0x80 | (codePoint & 0x3f));
    return cursor;
}

}  // namespace

void appendString(QByteArray& out, QStringView text)
{
    // Room for the longest form of every unit is made once and the text written into it: a long meeting's file is
    // thousands of these.
    const qsizetype start = out.size();
    out.resize(start + longestUnitForm * text.size() + 2);
    char* cursor = out.data() + start;
    *cursor++ = '"';
    const char16_t* unit = text.utf16();
    const char16_t* const end = unit + text.size();
    while (unit != end) {
        const char16_t current = *unit++;
        if (current < 0x80) {
            cursor = writeAscii(cursor, current);
        } else if (!QChar::isSurrogate(current)) {
            cursor = writeUtf8(cursor, current);
        } else if (QChar::isHighSurrogate(current) && unit != end && QChar::isLowSurrogate(*unit)) {
            cursor = writeUtf8(cursor, QChar::surrogateToUcs4(current, *unit));
            ++unit;
        } else {
            cursor = writeUnicodeEscape(cursor, current);
        }
    }
    *cursor++ = '"';
    out.truncate(cursor - out.constData());
}

void appendNumber(QByteArray& out, double number)
{
    // A QJsonValue keeps a whole number within the range where a double holds every whole number as an integer,
    // and its document writes it so ("700000000", not "7e+08").
    if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) <= wholeNumbersExactUpTo)
        appendInteger(out, std::int64_t(number));
    else if (std::isfinite(number))
        out += QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
    else
        out += "null";
}

void appendInteger(QByteArray& out, std::int64_t number)
{
    char digits[24];
    const char* end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    out.append(digits, end - digits);
}

}  // namespace vesk::CompactJson
