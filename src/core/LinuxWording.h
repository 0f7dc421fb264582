#pragma once

#include <QString>
#include <span>

namespace vesk::LinuxWording {

// The program's texts are written as its designers wrote them, for a Mac. Words that name the Mac platform itself
// are said here as a Linux user needs them; every other word stays. This table is the one place those words are
// replaced, so that a reader sees every substitution at once.
struct Substitution {
    const char* macWording;
    const char* linuxWording;
};

// The substitutions in the order they are applied: longer phrases before the shorter ones they contain.
std::span<const Substitution> substitutions();

// `text` with every substitution applied.
QString apply(const QString& text);

}  // namespace vesk::LinuxWording
