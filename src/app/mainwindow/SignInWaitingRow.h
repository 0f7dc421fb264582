#pragma once

#include <QWidget>

class QPushButton;

namespace vesk {

class SessionAccount;
class SignInAddressRow;

// What every sign-in button shows while the browser has the sign-in page: "Waiting for the browser…", the page's
// address with "Copy" (for a browser that opened where the user does not look), and "Cancel". Shown only while the
// account waits for the browser; it follows the account's sign-in state in place.
class SignInWaitingRow : public QWidget {
    Q_OBJECT
public:
    static constexpr auto waitingText = "Waiting for the browser\u2026";

    explicit SignInWaitingRow(SessionAccount& account, QWidget* parent = nullptr);

    // The account waits for the browser: a sign-in is loading and its page has an address.
    static bool isWaiting(const SessionAccount& account);

    SignInAddressRow* addressRow() const { return m_address; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void follow();

    SessionAccount& m_account;
    QWidget* m_addressSlot = nullptr;
    SignInAddressRow* m_address = nullptr;
    QPushButton* m_cancel = nullptr;
};

}  // namespace vesk
