#include "activity/ActivityExclusions.h"

#include "config/SettingsKeys.h"
#include "config/SettingsStore.h"

#include <QCollator>
#include <QHash>
#include <QRegularExpression>

namespace vesk::ActivityExclusions {

QStringList domainsFromText(const QString& text)
{
    // Line feed, carriage return (alone or before a line feed), vertical tab, form feed, next line, line and
    // paragraph separators.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList domains;
    for (const QString& line : text.split(lineBreak, Qt::SkipEmptyParts)) {
        const QString domain = line.trimmed().toLower();
        if (!domain.isEmpty())
            domains.append(domain);
    }
    return domains;
}

QString storedDomainsText()
{
    return SettingsStore::stringListValue(SettingsKeys::activityExcludedDomains)
        .value_or(QStringList())
        .join(QLatin1Char('\n'));
}

void storeDomains(const QStringList& domains)
{
    SettingsStore::setValue(SettingsKeys::activityExcludedDomains, domains);
}

QStringList sortedBundleIDs(const QSet<QString>& bundleIDs)
{
    QStringList sorted(bundleIDs.cbegin(), bundleIDs.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QSet<QString> storedBundleIDs()
{
    const QStringList stored = SettingsStore::stringListValue(SettingsKeys::activityExcludedBundleIDs).value_or(QStringList());
    return QSet<QString>(stored.cbegin(), stored.cend());
}

void storeBundleIDs(const QSet<QString>& bundleIDs)
{
    SettingsStore::setValue(SettingsKeys::activityExcludedBundleIDs, sortedBundleIDs(bundleIDs));
}

QList<ActivityRunningAppOption> excludedAppRows(const QSet<QString>& excluded,
                                                const QList<ActivityRunningAppOption>& options)
{
    QHash<QString, QString> names;
    for (const ActivityRunningAppOption& option : options)
        names.insert(option.bundleID, option.name);
    QList<ActivityRunningAppOption> rows;
    for (const QString& bundleID : sortedBundleIDs(excluded))
        rows.append({bundleID, names.value(bundleID, bundleID)});
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const auto& a, const auto& b) { return collator.compare(a.name, b.name) < 0; });
    return rows;
}

}  // namespace vesk::ActivityExclusions
