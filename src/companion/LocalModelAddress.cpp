#include "companion/LocalModelAddress.h"

#include <QHostAddress>

namespace vesk {

LocalModelAddress::Checked LocalModelAddress::check(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QUrl url(trimmed.isEmpty() ? QString::fromLatin1(defaultAddress) : trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {std::nullopt, QStringLiteral("The model server's address is not a web address, such as %1.")
                                  .arg(QLatin1String(defaultAddress))};
    if (!isLoopbackHost(url.host()))
        return {std::nullopt, QStringLiteral("Only a model server on this computer is used, so that transcripts stay "
                                             "here: %1 is not this computer.")
                                  .arg(url.host())};
    return {url, QString()};
}

bool LocalModelAddress::isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace vesk
