#pragma once

#include "config/ActivityRunningAppOption.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The applications and sites the user keeps out of activity tracking, as the settings edit them and as they are
// stored. The capture tick reads the stored lists at every sample, so a write takes effect at the next one.
namespace vesk::ActivityExclusions {

// The stored domains: one entry per line of `text` (split at every kind of line break), trimmed and lowercased,
// blank lines dropped, in order and with duplicates kept.
QStringList domainsFromText(const QString& text);
// The stored domains as the editor shows them: one per line.
QString storedDomainsText();
void storeDomains(const QStringList& domains);

// The stored application identities: the set sorted by code point (upper case before lower case).
QStringList sortedBundleIDs(const QSet<QString>& bundleIDs);
QSet<QString> storedBundleIDs();
void storeBundleIDs(const QSet<QString>& bundleIDs);

// The rows of the excluded-applications list: each excluded identity named as `options` name it, else by the
// identity itself, sorted by name without regard to letter case.
QList<ActivityRunningAppOption> excludedAppRows(const QSet<QString>& excluded,
                                                const QList<ActivityRunningAppOption>& options);

}  // namespace vesk::ActivityExclusions
