#pragma once

#include <QLoggingCategory>
#include <QString>

// Each component declares its category once (VESK_DECLARE_LOG(lcFoo) in a header, VESK_DEFINE_LOG(lcFoo,
// "ComponentName") in one source file); the category's name is the component's name as users of `journalctl` or
// QT_LOGGING_RULES see it.
#define VESK_DECLARE_LOG(symbol) Q_DECLARE_LOGGING_CATEGORY(symbol)
#define VESK_DEFINE_LOG(symbol, name) Q_LOGGING_CATEGORY(symbol, name, QtInfoMsg)

namespace vesk {

// Transcript text, window titles, URLs and similar personal values are written as "<private>" unless the
// category's debug output is switched on. Tokens are never passed here: they are never logged at all.
QString privateValue(const QLoggingCategory& category, const QString& value);

}  // namespace vesk
