#pragma once

#include <QString>

namespace vesk {

// How well a text compresses: its UTF-8 length over its zlib-compressed length (default level). Repetitive
// output, the usual sign of a decoder caught in a loop, compresses far better than speech does.
float compressionRatio(const QString& text);

}  // namespace vesk
