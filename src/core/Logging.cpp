#include "core/Logging.h"

namespace vesk {

QString privateValue(const QLoggingCategory& category, const QString& value)
{
    return category.isDebugEnabled() ? value : QStringLiteral("<private>");
}

}  // namespace vesk
