#include "config/Keychain.h"

#include "platform/SecretStore.h"

#include <QHash>
#include <QStringDecoder>
#include <utility>

namespace vesk {

KeychainError::KeychainError(Kind kind, qint32 status, const QString& description)
    : Error(description), m_kind(kind), m_status(status)
{
}

KeychainError KeychainError::saveFailed(qint32 status)
{
    return KeychainError(Kind::saveFailed, status,
                         QStringLiteral("Failed to save credential to Keychain (status %1).").arg(status));
}

KeychainError KeychainError::removeFailed(qint32 status)
{
    return KeychainError(Kind::removeFailed, status,
                         QStringLiteral("Couldn't remove the token from the keyring (status %1). Unlock the keyring "
                                        "and save again.")
                             .arg(status));
}

KeychainError KeychainError::readFailed(qint32 status)
{
    return KeychainError(Kind::readFailed, status,
                         QStringLiteral("Failed to read credential from Keychain (status %1).").arg(status));
}

namespace Keychain {

namespace {

const QString kFormerService = QStringLiteral("zz.dovrin.DoviAssistant");
const QString kFormerAccount = QStringLiteral("DoviAPIToken");

using Item = QPair<QString, QString>;

SecretStore* chosenSecretStore = nullptr;

// Values whose save failed, so that a token the user just obtained is not lost while the store is unavailable.
// Never written anywhere: it lives only as long as the process.
QHash<Item, QString>& unsavedValues()
{
    static QHash<Item, QString> values;
    return values;
}

std::optional<QString> decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

}  // namespace

SecretStore* useStore(SecretStore* store)
{
    return std::exchange(chosenSecretStore, store);
}

QList<QPair<QString, QString>> formerAPITokenItems()
{
    const QString currentService = QLatin1String(apiTokenService);
    const QString currentAccount = QLatin1String(apiTokenAccount);
    return {{currentService, kFormerAccount}, {kFormerService, kFormerAccount}, {kFormerService, currentAccount}};
}

QCoro::Task<std::optional<QString>> readString(QString service, QString account)
{
    const auto unsaved = unsavedValues().constFind(Item(service, account));
    if (unsaved != unsavedValues().constEnd())
        co_return *unsaved;
    SecretStore* store = chosenSecretStore;
    if (!store)
        co_return std::nullopt;
    const std::optional<QByteArray> bytes = co_await store->read(service, account);
    if (!bytes)
        co_return std::nullopt;
    co_return decodeUtf8(*bytes);
}

QCoro::Task<> save(QString service, QString account, QString value)
{
    int status = noStoreStatus;
    if (SecretStore* store = chosenSecretStore) {
        co_await store->remove(service, account);
        status = co_await store->write(service, account, value);
    }
    if (status != 0) {
        unsavedValues().insert(Item(service, account), value);
        throw KeychainError::saveFailed(status);
    }
    unsavedValues().remove(Item(service, account));
}

QCoro::Task<qint32> remove(QString service, QString account)
{
    unsavedValues().remove(Item(service, account));
    SecretStore* store = chosenSecretStore;
    if (!store)
        co_return noStoreStatus;
    co_return co_await store->remove(service, account);
}

QCoro::Task<qint32> removeFormerAPITokens()
{
    qint32 firstFailure = 0;
    for (const auto& [service, account] : formerAPITokenItems()) {
        const qint32 status = co_await remove(service, account);
        if (firstFailure == 0)
            firstFailure = status;
    }
    co_return firstFailure;
}

QCoro::Task<std::optional<QString>> loadAPIToken()
{
    const QString service = QLatin1String(apiTokenService);
    const QString account = QLatin1String(apiTokenAccount);
    if (std::optional<QString> current = co_await readString(service, account))
        co_return current;
    std::optional<QString> found;
    for (const auto& [formerService, formerAccount] : formerAPITokenItems()) {
        found = co_await readString(formerService, formerAccount);
        if (found)
            break;
    }
    if (!found)
        co_return std::nullopt;
    try {
        co_await save(service, account, *found);
        co_await removeFormerAPITokens();
    } catch (const KeychainError&) {
        // The former items stay, so the next load finds the token again and retries the move.
    }
    co_return found;
}

}  // namespace Keychain
}  // namespace vesk
