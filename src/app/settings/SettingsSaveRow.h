#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace vesk {

class TranscriptionSession;

// The settings' Save row: "Save" at the trailing edge stores the service address of the draft through the
// session. An address that cannot carry the token is refused here with the reason, before anything is stored; a
// save the account could not carry out (the keyring kept the token, or refused the new one) says why in the same
// place.
class SettingsSaveRow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsSaveRow(TranscriptionSession& session, QWidget* parent = nullptr);

    void save();
    QPushButton* button() const { return m_button; }
    QLabel* refusal() const { return m_refusal; }

private:
    void showRefusal(const QString& reason);

    TranscriptionSession& m_session;
    QPushButton* m_button = nullptr;
    QLabel* m_refusal = nullptr;
};

}  // namespace vesk
