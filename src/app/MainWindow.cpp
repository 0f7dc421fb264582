#include "app/MainWindow.h"

#include "app/AccountController.h"
#include "core/AppIdentity.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vesk {

MainWindow::MainWindow(AccountController* account, QWidget* parent) : QMainWindow(parent), m_account(account)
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
    connect(m_signInButton, &QPushButton::clicked, m_account, &AccountController::startBrowserSignIn);
    connect(m_account, &AccountController::isSignedInChanged, this, &MainWindow::updateAccount);
    connect(m_account, &AccountController::statusMessageChanged, this, &MainWindow::updateAccount);
    connect(m_account, &AccountController::isCheckingChanged, this, &MainWindow::updateAccount);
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
    // Until the first read of the token store answers, the window says so rather than guess "Not signed in".
    const bool unknown = m_account->isChecking() && !m_account->isSignedIn();
    const QString state = unknown ? tr("Checking sign-in…") : m_account->isSignedIn() ? tr("Signed in") : tr("Not signed in");
    const QString message = m_account->statusMessage();
    m_accountLabel->setText(message.isEmpty() ? state : state + QStringLiteral("\n") + message);
    m_signInButton->setVisible(!unknown && !m_account->isSignedIn());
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
