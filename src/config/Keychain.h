#pragma once

#include "core/Error.h"

#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace vesk {

class SecretStore;

// A failed write to the desktop's secret store. The description is the sentence the user sees.
class KeychainError : public Error {
public:
    enum class Kind { saveFailed, readFailed, removeFailed };

    static KeychainError saveFailed(qint32 status);
    static KeychainError readFailed(qint32 status);
    static KeychainError removeFailed(qint32 status);

    Kind kind() const { return m_kind; }
    qint32 status() const { return m_status; }

private:
    KeychainError(Kind kind, qint32 status, const QString& description);

    Kind m_kind;
    qint32 m_status;
};

// The web service's API token in the desktop's secret store, the only secret the program keeps. Every call is a
// coroutine started on the GUI thread; it reads the store anew each time (nothing is cached) and never blocks.
namespace Keychain {

// The token's item. The service is the program's identifier as a fixed text.
inline constexpr auto apiTokenService = "zz.vesk.VeskAssistant";
inline constexpr auto apiTokenAccount = "VeskAPIToken";

// The status of every write and removal while no store is chosen.
inline constexpr qint32 noStoreStatus = -1;

// The store the items live in: the program chooses the desktop's at start-up, a test the one it needs; the caller
// keeps it alive while it is chosen. Until one is chosen the keychain behaves as a store that is not running:
// nothing is read, and writes and removals fail with `noStoreStatus`. Returns the store chosen before, so that a
// test can put it back. The keychain is reached from the process's one web client, which is why the store is
// chosen here once rather than handed to each caller.
SecretStore* useStore(SecretStore* store);

// Where the former identity kept the token, in the order they are searched.
QList<QPair<QString, QString>> formerAPITokenItems();

// The item's text; none when there is none, it cannot be read or it is not valid UTF-8. An item holding no
// bytes gives the empty text.
QCoro::Task<std::optional<QString>> readString(QString service, QString account);

// Replaces the item's text. Throws KeychainError::saveFailed with the store's status when the store refuses or
// cannot be reached; the former item is gone then, but the value is kept in this process's memory, so
// `readString` and `loadAPIToken` still give it until the process ends and the user can be told to try again.
QCoro::Task<> save(QString service, QString account, QString value);

// Removes the item (and a value kept in memory after a failed save). 0 when the item is gone (or was never
// there); otherwise the store's status, and the item may still be there.
QCoro::Task<qint32> remove(QString service, QString account);

// The current token; when there is none, the first token of the former items, which is then saved as the
// current item and the former items removed (kept when that save fails, so the next load finds them again).
QCoro::Task<std::optional<QString>> loadAPIToken();

// Removes the three former items (after a new token is saved, and at sign-out); every one is tried. 0 when all
// are gone, otherwise the status of the first that could not be removed.
QCoro::Task<qint32> removeFormerAPITokens();

}  // namespace Keychain
}  // namespace vesk
