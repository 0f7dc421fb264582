#pragma once

#include "FakeWebService.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace vesk::test {

// A user's account on the fake web service as meeting sync sees it: a workspace of kind "work" with one client,
// a personal workspace (a kind without clients), the month's usage, and the transcript sync, which answers
// with a record and its detail path.
namespace FakeRecorderAccount {

inline const QString workWorkspaceID = QStringLiteral("ws-work");
inline const QString personalWorkspaceID = QStringLiteral("ws-personal");
inline const QString clientID = QStringLiteral("client-acme");
inline const QString clientName = QStringLiteral("Acme");
inline const QString clientEmail = QStringLiteral("buyer@acme.example");
inline const QString syncPath = QStringLiteral("/api/recorder/sync");
inline const QString usagePath = QStringLiteral("/api/recorder/usage");

// The record a sync creates unless a test queues another answer.
inline const QString recordID = QStringLiteral("rec-1");
inline const QString detailPath = QStringLiteral("/app/meetings/rec-1");

// A sync's answer body: the record and, when given, its detail path.
QByteArray syncAnswer(const QString& id, const std::optional<QString>& path);

// Scripts the workspaces, the work workspace's clients, usage and sync on `web` (standing answers, so a test can
// still queue one-shot answers ahead of them).
void serve(FakeWebService& web);

}  // namespace FakeRecorderAccount
}  // namespace vesk::test
