#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vesk {

class SessionAccount;
class SignInAddressRow;

// The settings' "Account" rows: signed in, "Connected to Vesk" and "Sign out"; signed out, "Sign in to Vesk" with
// the browser sign-in's progress or failure under it. The rows are made once and follow the account in place, so a
// focused button keeps its focus through a change.
class AccountSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit AccountSettingsSection(SessionAccount& account, QWidget* parent = nullptr);

private:
    void follow();

    SessionAccount& m_account;
    QWidget* m_connected = nullptr;
    QWidget* m_unreachable = nullptr;
    QPushButton* m_signOut = nullptr;
    QPushButton* m_signIn = nullptr;
    QLabel* m_hint = nullptr;
    QVBoxLayout* m_failedAddressSlot = nullptr;
    SignInAddressRow* m_failedAddress = nullptr;
};

}  // namespace vesk
