#include "activity/ActivityURLDomain.h"

#include <QUrl>

namespace vesk::ActivityURLDomain {

std::optional<QString> domain(const QString& urlString)
{
    const QString text = urlString.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    if (host.startsWith(QLatin1StringView("www.")))
        host = host.mid(4);
    if (host.isEmpty())
        return std::nullopt;
    return host;
}

}  // namespace vesk::ActivityURLDomain
