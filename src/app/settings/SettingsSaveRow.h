#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace vesk {

class TranscriptionSession;

// The settings' Save row: "Save" at the trailing edge stores the service address of the draft through the
// session. An address that cannot carry the token is refused here with the reason, before anything is stored; a
// save the account could not carry out (the keyring kept the token, or refused the new one) says why in the same
// place, and so does a save that signed the account out because the address is another service's.
class SettingsSaveRow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSaveRow(TranscriptionSession& session, QWidget* parent = nullptr);

    void save();
    QPushButton* button() const { return m_button; }
    QLabel* refusal() const { return m_refusal; }
    QLabel* notice() const { return m_notice; }

    static constexpr const char* signedOutSentence =
        "You are signed out: the new address is another Vesk service. Sign in again to use it.";

private:
    void showRefusal(const QString& reason);

    TranscriptionSession& m_session;
    QPushButton* m_button = nullptr;
    QLabel* m_refusal = nullptr;
    QLabel* m_notice = nullptr;
};

}  // namespace vesk
