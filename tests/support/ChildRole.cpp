#include "ChildRole.h"
#include "TestRunFolder.h"

#include <QCoreApplication>
#include <QHash>

namespace vesk::test {

namespace {

constexpr auto kRoleVariable = "VESK_TEST_ROLE";
constexpr int kUnknownRole = 70;

QHash<QString, ChildRole>& roles()
{
    static QHash<QString, ChildRole> registered;
    return registered;
}

}  // namespace

bool registerChildRole(const QString& name, ChildRole role)
{
    roles().insert(name, std::move(role));
    return true;
}

std::optional<int> runRequestedChildRole()
{
    const QString name = qEnvironmentVariable(kRoleVariable);
    if (name.isEmpty())
        return std::nullopt;
    const auto role = roles().constFind(name);
    return role == roles().constEnd() ? kUnknownRole : (*role)();
}

void startAsOtherUser(QProcess& child, const QString& role, uint userId,
                      const QList<QPair<QString, QString>>& environment)
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(QString::fromLatin1(kRoleVariable), role);
    // This run's folder is private to this user.
    variables.insert(QStringLiteral("TMPDIR"), TestRunFolder::base());
    for (const auto& [name, value] : environment)
        variables.insert(name, value);
    child.setProcessEnvironment(variables);
    const QString id = QString::number(userId);
    child.start(QStringLiteral("setpriv"), {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                                            QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath()});
}

}  // namespace vesk::test
