#include "app/settings/AccountSettingsSection.h"

#include "widgets/PaneStyle.h"
#include "app/mainwindow/SignInAddressRow.h"
#include "app/mainwindow/SignInWaitingRow.h"
#include "meeting/SessionAccount.h"
#include "meeting/TranscriptionSession.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

using PaneStyle::Text;
using LoadKind = SessionLoadState::Kind;

}  // namespace

AccountSettingsSection::AccountSettingsSection(TranscriptionSession& session, QWidget* parent)
    : RebuildingPane(parent), m_session(session)
{
    connect(&m_session, &TranscriptionSession::isSignedInChanged, this, &RebuildingPane::scheduleRebuild);
    connect(&m_session, &TranscriptionSession::connectStateChanged, this, &RebuildingPane::scheduleRebuild);
    connect(&m_session.account(), &SessionAccount::serviceUnreachableChanged, this, &RebuildingPane::scheduleRebuild);
}

void AccountSettingsSection::build(QWidget* content, QVBoxLayout* layout)
{
    if (m_session.isSignedIn()) {
        // Signed in is not connected: while the service's answers fail the section says so, with the reason.
        if (const std::optional<QString>& unreachable = m_session.account().serviceUnreachable())
            layout->addWidget(PaneStyle::symbolLine(QString::fromUtf8(PaneStyle::warningSymbol),
                                                    SessionAccount::unreachableLine(*unreachable), Text::body,
                                                    Tint::orange, QStringLiteral("connectedLabel"), content));
        else
            layout->addWidget(PaneStyle::symbolLine(QString::fromUtf8(PaneStyle::checkmarkSymbol),
                                                    QStringLiteral("Connected to Vesk"), Text::body, Tint::green,
                                                    QStringLiteral("connectedLabel"), content));
        auto* signOut = new QPushButton(QStringLiteral("Sign out"), content);
        signOut->setObjectName(QStringLiteral("signOut"));
        connect(signOut, &QPushButton::clicked, &m_session, [session = &m_session] { session->signOut(); });
        layout->addWidget(signOut, 0, Qt::AlignLeft);
        return;
    }
    auto* signIn = new QPushButton(QStringLiteral("Sign in to Vesk"), content);
    signIn->setObjectName(QStringLiteral("signIn"));
    signIn->setDefault(true);
    connect(signIn, &QPushButton::clicked, &m_session, &TranscriptionSession::startBrowserSignIn);
    layout->addWidget(signIn, 0, Qt::AlignLeft);
    const SessionLoadState& state = m_session.connectState();
    if (SignInWaitingRow::isWaiting(m_session.account())) {
        layout->addWidget(new SignInWaitingRow(m_session.account(), content));
        return;
    }
    QLabel* hint = nullptr;
    if (state.kind() == LoadKind::loading)
        hint = PaneStyle::label(QStringLiteral("Complete sign-in in your browser\u2026"), Text::caption, Tint::secondary,
                                content);
    else if (state.kind() == LoadKind::failed)
        hint = PaneStyle::label(state.message(), Text::caption, Tint::red, content);
    else
        hint = PaneStyle::label(QStringLiteral("Sign in with your Vesk account. No API key to copy."), Text::caption,
                                Tint::secondary, content);
    hint->setObjectName(QStringLiteral("signInHint"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    if (const std::optional<QUrl> address = m_session.signInAddress(); address && state.kind() == LoadKind::failed)
        layout->addWidget(new SignInAddressRow(*address, content));
}

}  // namespace vesk
