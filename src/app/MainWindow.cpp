#include "app/MainWindow.h"

#include "core/AppIdentity.h"
#include "meeting/TranscriptionSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vesk {

namespace {

// The line under the sign-in state: what the browser sign-in waits for, or why it failed.
QString connectMessage(const SessionLoadState& state)
{
    switch (state.kind()) {
    case SessionLoadState::Kind::loading:
        return MainWindow::tr("Finish signing in in your browser.");
    case SessionLoadState::Kind::failed:
        return state.message();
    case SessionLoadState::Kind::idle:
    case SessionLoadState::Kind::loaded:
        break;
    }
    return {};
}

}  // namespace

MainWindow::MainWindow(TranscriptionSession& session, QWidget* parent) : QMainWindow(parent), m_session(session)
{
    setWindowTitle(QString::fromLatin1(AppIdentity::displayName));
    resize(960, 640);

    auto* sidebarColumn = new QWidget(this);
    auto* sidebarLayout = new QVBoxLayout(sidebarColumn);
    m_sidebar = new QListWidget(sidebarColumn);
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebarLayout->addWidget(m_sidebar, 1);
    m_accountLabel = new QLabel(sidebarColumn);
    m_accountLabel->setObjectName(QStringLiteral("accountState"));
    m_accountLabel->setWordWrap(true);
    sidebarLayout->addWidget(m_accountLabel);
    m_signInButton = new QPushButton(tr("Sign in to Vesk"), sidebarColumn);
    m_signInButton->setObjectName(QStringLiteral("signInButton"));
    sidebarLayout->addWidget(m_signInButton);

    m_panes = new QStackedWidget(this);
    auto* split = new QSplitter(this);
    split->addWidget(sidebarColumn);
    split->addWidget(m_panes);
    split->setStretchFactor(1, 1);
    split->setSizes({220, 740});
    setCentralWidget(split);

    connect(m_sidebar, &QListWidget::currentRowChanged, m_panes, &QStackedWidget::setCurrentIndex);
    connect(m_signInButton, &QPushButton::clicked, &m_session, &TranscriptionSession::startBrowserSignIn);
    connect(&m_session, &TranscriptionSession::isSignedInChanged, this, &MainWindow::updateAccount);
    connect(&m_session, &TranscriptionSession::connectStateChanged, this, &MainWindow::updateAccount);
    connect(&m_session, &TranscriptionSession::isCheckingSignInChanged, this, &MainWindow::updateAccount);
    updateAccount();
}

void MainWindow::addSection(const QString& title, QWidget* pane)
{
    m_sidebar->addItem(title);
    m_panes->addWidget(pane);
    if (m_sidebar->count() == 1)
        m_sidebar->setCurrentRow(0);
}

int MainWindow::sectionCount() const
{
    return m_sidebar->count();
}

void MainWindow::selectSection(const QString& title)
{
    const auto items = m_sidebar->findItems(title, Qt::MatchExactly);
    if (!items.isEmpty())
        m_sidebar->setCurrentItem(items.first());
}

QString MainWindow::selectedSection() const
{
    return m_sidebar->currentItem() ? m_sidebar->currentItem()->text() : QString();
}

void MainWindow::updateAccount()
{
    const bool signedIn = m_session.isSignedIn();
    // Until the token store answers, the window says so rather than guess "Not signed in".
    const bool unknown = m_session.isCheckingSignIn() && !signedIn;
    const QString state = unknown ? tr("Checking sign-in\u2026") : signedIn ? tr("Signed in") : tr("Not signed in");
    const QString message = connectMessage(m_session.connectState());
    m_accountLabel->setText(message.isEmpty() ? state : state + QStringLiteral("\n") + message);
    m_signInButton->setVisible(!unknown && !signedIn);
}

void MainWindow::bringToFront()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

}  // namespace vesk
