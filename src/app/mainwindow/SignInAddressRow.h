#pragma once

#include <QUrl>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace vesk {

// The sign-in page's address, while the browser has it or when no browser could be opened for it: the whole address in a read-only field the
// user can select, and a "Copy" button that puts it on the clipboard.
class SignInAddressRow : public QWidget {
    Q_OBJECT
public:
    explicit SignInAddressRow(const QUrl& address, QWidget* parent = nullptr);

    const QUrl& address() const { return m_address; }
    QLineEdit* field() const { return m_field; }
    QPushButton* copyButton() const { return m_copy; }

private:
    QUrl m_address;
    QLineEdit* m_field = nullptr;
    QPushButton* m_copy = nullptr;
};

}  // namespace vesk
