#pragma once

#include <QWidget>

class QComboBox;
class QLineEdit;

namespace vesk {

class TranscriptionSession;

// The controls of a remote speaker's naming row: the contact menu (when there are contacts), the name field and
// "Done"/"Cancel". Every naming row shows the one name being edited and the contact chosen (the one the speaker is
// linked to, when the naming begins); a tap on the row outside the controls commits the rename, as a tap anywhere
// else in the list does.
class SpeakerNamingControls : public QWidget {
    Q_OBJECT
public:
    static const QString customNameTitle;

    explicit SpeakerNamingControls(TranscriptionSession& session, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return m_field; }
    // The naming has just begun here: the name field takes the focus with its text selected, so that what the
    // user types replaces the label.
    void beginTyping();

private:
    void syncNameField();
    void syncContactMenu();

    TranscriptionSession& m_session;
    QLineEdit* m_field = nullptr;
    QComboBox* m_menu = nullptr;  // none without contacts
};

}  // namespace vesk
