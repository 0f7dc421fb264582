#pragma once

#include "dictation/views/DictationHistoryRow.h"

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUrl>
#include <optional>

namespace vesk {

// The history view's words and the one link it offers, as pure rules.
struct DictationHistoryTexts {
    static constexpr auto webHistoryPath = "/app/settings/dictation";

    static QString title();
    static QString note();
    static QString linkText();
    static QString emptyText();
    static QString copyTitle();
    // Hours and minutes in the locale's short time form, whatever seconds that form carries.
    static QString timeOfDay(const QDateTime& moment, const QLocale& locale);
    static QString deliveryBadge(DictationHistoryRow::Delivery delivery);

    struct SyncBadge {
        QString text;
        QColor colour;
        bool withCheckmark = false;
    };
    // None for an entry that is not uploaded.
    static std::optional<SyncBadge> syncBadge(DictationHistoryRow::SyncStatus status);

    // The full-history page for a signed-in user: the service's base address with the settings path, when that
    // makes an absolute http(s) address with a host; none otherwise.
    static std::optional<QUrl> webHistoryUrl(bool signedIn, const QString& apiBaseUrl);
};

}  // namespace vesk
