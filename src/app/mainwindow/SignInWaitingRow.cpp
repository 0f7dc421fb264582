#include "app/mainwindow/SignInWaitingRow.h"

#include "app/mainwindow/SignInAddressRow.h"
#include "meeting/account/SessionAccount.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

SignInWaitingRow::SignInWaitingRow(SessionAccount& account, QWidget* parent) : QWidget(parent), m_account(account)
{
    setObjectName(QStringLiteral("signInWaiting"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* heading = new QHBoxLayout;
    auto* waiting = new QLabel(QString::fromUtf8(waitingText), this);
    waiting->setWordWrap(true);
    heading->addWidget(waiting, 1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancelSignIn"));
    connect(m_cancel, &QPushButton::clicked, &m_account, &SessionAccount::cancelBrowserSignIn);
    heading->addWidget(m_cancel);
    column->addLayout(heading);
    m_addressSlot = new QWidget(this);
    auto* slot = new QVBoxLayout(m_addressSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_addressSlot);
    connect(&m_account, &SessionAccount::connectStateChanged, this, &SignInWaitingRow::follow);
    follow();
}

bool SignInWaitingRow::isWaiting(const SessionAccount& account)
{
    return account.connectState().kind() == SessionLoadState::Kind::loading && account.signInAddress().has_value();
}

void SignInWaitingRow::follow()
{
    const bool waiting = isWaiting(m_account);
    setVisible(waiting);
    const QUrl address = waiting ? *m_account.signInAddress() : QUrl();
    if (m_address && m_address->address() == address)
        return;
    delete m_address;
    m_address = nullptr;
    if (waiting) {
        m_address = new SignInAddressRow(address, m_addressSlot);
        m_addressSlot->layout()->addWidget(m_address);
    }
}

}  // namespace vesk
