#pragma once

#include "core/Error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace vesk {

// The newest release an update feed announces.
struct AppcastRelease {
    QString version;         // compared with the running version
    QString displayVersion;  // shown to the user
    QUrl pageUrl;            // the release's page; empty unless http or https
};

// Reads an appcast: an RSS feed whose items carry the release version in the Sparkle namespace, as an attribute of
// the item's enclosure (sparkle:version, sparkle:shortVersionString) or as elements of the item. Only the version
// and the page link are read; the enclosure's file is never fetched.
namespace Appcast {

// The release with the highest version. Throws Error("The update feed could not be read.") for text that is not
// well-formed XML or lists no version.
AppcastRelease newestRelease(const QByteArray& feed);

// Compares two version strings part by part: numbers numerically, words by text; a version that goes on with a
// word after the other one ends is a pre-release of it ("1.0b1" < "1.0"), one that goes on with a number is later
// ("1.0.1" > "1.0"). Returns a negative number, zero or a positive number.
int compareVersions(const QString& a, const QString& b);

}  // namespace Appcast
}  // namespace vesk
