#pragma once

#include <QObject>

class QKeyEvent;
class QWidget;

namespace vesk {

class TranscriptionSession;

// Who answers Return and Escape in the meeting view, in its own window and in the main window's Meeting section
// alike. "Resume" and "Stop" carry them as window-wide shortcuts, and a text field does not claim either key: left
// alone, a Return that confirms a typed title or speaker name would resume the recording. Watching the view, this
// sees the keys on their way up from the focused widget:
// - in a text field of the view they belong to the field, and the shortcuts give way;
// - while a speaker is being named, Return commits the name and Escape cancels the naming, from anywhere in the
//   view but another text field;
// - otherwise the shortcuts act.
// A list or menu that pops up from the view (a combo box's list) is a window of its own, which the view never sees
// a key of: while it is open, Return and Escape are its own, and neither resumes, stops nor names.
class MeetingPaneKeys : public QObject {
    Q_OBJECT
public:
    enum class Role { none, confirm, cancel };

    // Watches `view` from now on; owned by it.
    MeetingPaneKeys(QWidget& view, TranscriptionSession& session);

    // Return and Enter confirm, Escape cancels; with a modifier (but the keypad's), or any other key, neither.
    static Role role(const QKeyEvent& key);
    // A widget that takes typed text: an editable line, text or spin box, or an editable combo box.
    static bool takesText(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The open popup, when it was opened from inside the view.
    bool isPopupOfTheView(const QObject* receiver) const;

    QWidget& m_view;
    TranscriptionSession& m_session;
};

}  // namespace vesk
