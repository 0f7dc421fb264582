#include "app/updates/Appcast.h"

#include <QStringList>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>

namespace vesk::Appcast {

namespace {

const QString kSparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
const QString kUnreadable = QStringLiteral("The update feed could not be read.");

bool isWebLink(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool isSparkle(const QXmlStreamReader& reader, const char* name)
{
    return reader.namespaceUri() == kSparkleNamespace && reader.name() == QLatin1String(name);
}

// Reads one <item>; the reader stands on its start tag and ends on its end tag.
AppcastRelease readItem(QXmlStreamReader& reader)
{
    AppcastRelease release;
    QString shortVersion;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("enclosure") && reader.namespaceUri().isEmpty()) {
            const QXmlStreamAttributes attributes = reader.attributes();
            if (release.version.isEmpty())
                release.version = attributes.value(kSparkleNamespace, QStringLiteral("version")).toString().trimmed();
            if (shortVersion.isEmpty())
                shortVersion =
                    attributes.value(kSparkleNamespace, QStringLiteral("shortVersionString")).toString().trimmed();
            reader.skipCurrentElement();
        } else if (isSparkle(reader, "version")) {
            const QString text = reader.readElementText().trimmed();
            if (release.version.isEmpty())
                release.version = text;
        } else if (isSparkle(reader, "shortVersionString")) {
            const QString text = reader.readElementText().trimmed();
            if (shortVersion.isEmpty())
                shortVersion = text;
        } else if (reader.name() == QLatin1String("link") && reader.namespaceUri().isEmpty()) {
            const QUrl link(reader.readElementText().trimmed(), QUrl::StrictMode);
            if (isWebLink(link))
                release.pageUrl = link;
        } else {
            reader.skipCurrentElement();
        }
    }
    release.displayVersion = shortVersion.isEmpty() ? release.version : shortVersion;
    return release;
}

// A version cut into runs of digits and runs of letters; everything else separates.
QStringList versionParts(const QString& version)
{
    QStringList parts;
    QString current;
    int kind = 0;  // 0 none, 1 digits, 2 letters
    for (const QChar c : version) {
        const int k = c.isDigit() ? 1 : (c.isLetter() ? 2 : 0);
        if (k != kind && !current.isEmpty()) {
            parts.append(current);
            current.clear();
        }
        kind = k;
        if (k != 0)
            current.append(c);
    }
    if (!current.isEmpty())
        parts.append(current);
    return parts;
}

bool isNumber(const QString& part)
{
    return !part.isEmpty() && part.front().isDigit();
}

int comparePart(const QString& a, const QString& b)
{
    if (isNumber(a) && isNumber(b)) {
        QString x = a;
        QString y = b;
        while (x.size() > 1 && x.front() == QLatin1Char('0'))
            x.remove(0, 1);
        while (y.size() > 1 && y.front() == QLatin1Char('0'))
            y.remove(0, 1);
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        return x.compare(y);
    }
    if (isNumber(a) != isNumber(b))
        return isNumber(a) ? 1 : -1;  // a release number ranks above a pre-release word
    return a.compare(b, Qt::CaseInsensitive);
}

}  // namespace

int compareVersions(const QString& a, const QString& b)
{
    const QStringList x = versionParts(a);
    const QStringList y = versionParts(b);
    const qsizetype common = std::min(x.size(), y.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (const int order = comparePart(x[i], y[i]); order != 0)
            return order < 0 ? -1 : 1;
    }
    if (x.size() == y.size())
        return 0;
    // The longer one: later when it goes on with a number, a pre-release when it goes on with a word.
    const bool aLonger = x.size() > y.size();
    const QString& next = aLonger ? x[common] : y[common];
    const int longerIsLater = isNumber(next) ? 1 : -1;
    return aLonger ? longerIsLater : -longerIsLater;
}

AppcastRelease newestRelease(const QByteArray& feed)
{
    QXmlStreamReader reader(feed);
    std::optional<AppcastRelease> newest;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == QLatin1String("item") && reader.namespaceUri().isEmpty()) {
            AppcastRelease release = readItem(reader);
            if (!release.version.isEmpty() && (!newest || compareVersions(release.version, newest->version) > 0))
                newest = std::move(release);
        }
    }
    if (reader.hasError() || !newest)
        throw Error(kUnreadable);
    return *newest;
}

}  // namespace vesk::Appcast
