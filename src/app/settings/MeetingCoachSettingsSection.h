#pragma once

#include <QUrl>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;

namespace vesk {

// The settings' "Meeting coach" rows: the address of the model server on this computer, the model that writes
// reviews (one the server lists, or a typed name; none leaves the reviews rule-based) and a status line saying
// what is true now. The server is asked whenever the form appears and after every change, never at start-up; a ready
// server's line then follows its reviews as they begin and end.
class MeetingCoachSettingsSection : public QWidget {
    Q_OBJECT
public:
    explicit MeetingCoachSettingsSection(QWidget* parent = nullptr);

    // Asks the server again; the status line says "Checking…" until it answers.
    void refreshStatus();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void saveAddress();
    void saveModel();
    void followReviews();

    QLineEdit* m_address = nullptr;
    QComboBox* m_model = nullptr;
    QLabel* m_status = nullptr;
    // Raised by every check, so that the answer of an earlier one does not overwrite a newer one.
    quint64 m_check = 0;
    // The server and model the last check found ready; no server while none is.
    QUrl m_readyServer;
    QString m_readyModel;
};

}  // namespace vesk
