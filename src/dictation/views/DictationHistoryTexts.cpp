#include "dictation/views/DictationHistoryTexts.h"

#include <QRegularExpression>

namespace vesk {

QString DictationHistoryTexts::title()
{
    return QStringLiteral("Session dictation history");
}

QString DictationHistoryTexts::note()
{
    return QStringLiteral("Clears when you quit Vesk Assistant. Sign in to sync snippets to Vesk for longer history.");
}

QString DictationHistoryTexts::linkText()
{
    return QStringLiteral("View full history in Vesk");
}

QString DictationHistoryTexts::emptyText()
{
    return QStringLiteral("No dictation yet this session.");
}

QString DictationHistoryTexts::copyTitle()
{
    return QStringLiteral("Copy");
}

QString DictationHistoryTexts::timeOfDay(const QDateTime& moment, const QLocale& locale)
{
    QString format = locale.timeFormat(QLocale::ShortFormat);
    format.remove(QRegularExpression(QStringLiteral("[.:]?s+")));
    return locale.toString(moment.toLocalTime().time(), format.trimmed());
}

QString DictationHistoryTexts::deliveryBadge(DictationHistoryRow::Delivery delivery)
{
    return delivery == DictationHistoryRow::Delivery::pasted ? QStringLiteral("Pasted") : QStringLiteral("Copy panel");
}

std::optional<DictationHistoryTexts::SyncBadge> DictationHistoryTexts::syncBadge(DictationHistoryRow::SyncStatus status)
{
    switch (status) {
    case DictationHistoryRow::SyncStatus::pending:
        return SyncBadge{QStringLiteral("Syncing…"), QColor(255, 149, 0), false};
    case DictationHistoryRow::SyncStatus::synced:
        return SyncBadge{QStringLiteral("Vesk"), QColor(52, 199, 89), true};
    case DictationHistoryRow::SyncStatus::skipped:
        return std::nullopt;
    case DictationHistoryRow::SyncStatus::failed:
        return SyncBadge{QStringLiteral("Sync failed"), QColor(255, 59, 48), false};
    }
    return std::nullopt;
}

std::optional<QUrl> DictationHistoryTexts::webHistoryUrl(bool signedIn, const QString& apiBaseUrl)
{
    if (!signedIn)
        return std::nullopt;
    const QUrl url(apiBaseUrl + QLatin1String(webHistoryPath), QUrl::StrictMode);
    // Only a web address is opened in the browser: a base address from the settings file could otherwise name
    // a local file or another scheme's handler.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return std::nullopt;
    return url;
}

}  // namespace vesk
