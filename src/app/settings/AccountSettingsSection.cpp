#include "app/settings/AccountSettingsSection.h"

#include "widgets/PaneStyle.h"
#include "app/mainwindow/SignInAddressRow.h"
#include "app/mainwindow/SignInWaitingRow.h"
#include "meeting/account/SessionAccount.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;
using LoadKind = SessionLoadState::Kind;

}  // namespace

AccountSettingsSection::AccountSettingsSection(SessionAccount& account, QWidget* parent)
    : QWidget(parent), m_account(account)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_connected = PaneStyle::symbolLine(QString::fromUtf8(PaneStyle::checkmarkSymbol),
                                        QStringLiteral("Connected to Vesk"), Text::body, Tint::green,
                                        QStringLiteral("connectedLabel"), this);
    layout->addWidget(m_connected);
    // Signed in is not connected: while the service cannot be reached the section says so.
    m_unreachable = PaneStyle::symbolLine(QString::fromUtf8(PaneStyle::warningSymbol), SessionAccount::unreachableLine(),
                                          Text::body, Tint::orange, QStringLiteral("connectedLabel"), this);
    layout->addWidget(m_unreachable);
    m_signOut = new QPushButton(QStringLiteral("Sign out"), this);
    m_signOut->setObjectName(QStringLiteral("signOut"));
    connect(m_signOut, &QPushButton::clicked, &m_account, [account = &m_account] { account->signOut(); });
    layout->addWidget(m_signOut, 0, Qt::AlignLeft);

    m_signIn = new QPushButton(QStringLiteral("Sign in to Vesk"), this);
    m_signIn->setObjectName(QStringLiteral("signIn"));
    m_signIn->setDefault(true);
    connect(m_signIn, &QPushButton::clicked, &m_account, &SessionAccount::startBrowserSignIn);
    layout->addWidget(m_signIn, 0, Qt::AlignLeft);
    layout->addWidget(new SignInWaitingRow(m_account, this));
    m_hint = PaneStyle::label(QString(), Text::caption, Tint::secondary, this);
    m_hint->setObjectName(QStringLiteral("signInHint"));
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);
    m_failedAddressSlot = new QVBoxLayout;
    m_failedAddressSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_failedAddressSlot);

    connect(&m_account, &SessionAccount::isSignedInChanged, this, &AccountSettingsSection::follow);
    connect(&m_account, &SessionAccount::connectStateChanged, this, &AccountSettingsSection::follow);
    connect(&m_account, &SessionAccount::serviceUnreachableChanged, this, &AccountSettingsSection::follow);
    follow();
}

void AccountSettingsSection::follow()
{
    const bool signedIn = m_account.isSignedIn();
    const bool unreachable = m_account.serviceUnreachable();
    m_connected->setVisible(signedIn && !unreachable);
    m_unreachable->setVisible(signedIn && unreachable);
    m_signOut->setVisible(signedIn);
    m_signIn->setVisible(!signedIn);
    // The waiting row shows itself while the browser has the page; the hint stands for it otherwise.
    const SessionLoadState& state = m_account.connectState();
    m_hint->setVisible(!signedIn && !SignInWaitingRow::isWaiting(m_account));
    if (state.kind() == LoadKind::loading) {
        m_hint->setText(QStringLiteral("Complete sign-in in your browser\u2026"));
        PaneStyle::setTint(m_hint, Tint::secondary);
    } else if (state.kind() == LoadKind::failed) {
        m_hint->setText(state.message());
        PaneStyle::setTint(m_hint, Tint::red);
    } else {
        m_hint->setText(QStringLiteral("Sign in with your Vesk account. No API key to copy."));
        PaneStyle::setTint(m_hint, Tint::secondary);
    }

    // A failed sign-in keeps the page's address to copy; the row is replaced only when the address changes.
    std::optional<QUrl> address = m_account.signInAddress();
    if (signedIn || state.kind() != LoadKind::failed)
        address.reset();
    if (m_failedAddress && address && m_failedAddress->address() == *address)
        return;
    delete m_failedAddress;
    m_failedAddress = nullptr;
    if (address) {
        m_failedAddress = new SignInAddressRow(*address, this);
        m_failedAddressSlot->addWidget(m_failedAddress);
    }
}

}  // namespace vesk
