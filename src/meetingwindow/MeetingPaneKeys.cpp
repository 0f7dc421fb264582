#include "meetingwindow/MeetingPaneKeys.h"

#include "meeting/session/TranscriptionSession.h"
#include "meetingwindow/SpeakerNamingControls.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace vesk {

namespace {

bool insideNamingRow(const QWidget* widget)
{
    for (; widget && !widget->isWindow(); widget = widget->parentWidget()) {
        if (qobject_cast<const SpeakerNamingControls*>(widget))
            return true;
    }
    return false;
}

}  // namespace

MeetingPaneKeys::MeetingPaneKeys(QWidget& view, TranscriptionSession& session)
    : QObject(&view), m_view(view), m_session(session)
{
    // Watched from the application, which sees each key at every widget it passes, the view's own keys and
    // those of its popups, before a popup's own handlers.
    qApp->installEventFilter(this);
}

MeetingPaneKeys::Role MeetingPaneKeys::role(const QKeyEvent& key)
{
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return Role::none;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Role::confirm;
    case Qt::Key_Escape:
        return Role::cancel;
    default:
        return Role::none;
    }
}

bool MeetingPaneKeys::takesText(const QWidget* widget)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

bool MeetingPaneKeys::isPopupOfTheView(const QObject* receiver) const
{
    const QWidget* popup = QApplication::activePopupWidget();
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    if (!popup || !widget || widget->window() != popup)
        return false;
    const QWidget* opener = popup->parentWidget();
    return opener && (opener == &m_view || m_view.isAncestorOf(opener));
}

bool MeetingPaneKeys::eventFilter(QObject* watched, QEvent* event)
{
    // A key reaches the view after every widget between it and the focused one has let it pass: first as the
    // question whether it is a shortcut, then (unless a shortcut took it) as the key press itself.
    const bool shortcutQuestion = event->type() == QEvent::ShortcutOverride;
    if (!shortcutQuestion && event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const Role keyRole = role(*key);
    if (keyRole == Role::none)
        return false;
    if (watched != &m_view) {
        // A combo box's list picks (Return) or closes (Escape) when asked whether the key is a shortcut, and leaves
        // the question open: with the list gone, "Resume" or "Stop" would take the same key. Answered here, before
        // the list hears it, the key is no shortcut; the list still acts on it.
        if (shortcutQuestion && isPopupOfTheView(watched))
            key->accept();
        return false;
    }
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || !(focus == &m_view || m_view.isAncestorOf(focus)))
        return false;
    const bool inField = takesText(focus);
    const bool naming = m_session.namingEdit().editingThemSpeakerIndex().has_value();
    if (shortcutQuestion) {
        // Claimed, the key is no shortcut: it goes to the focused widget as a key press.
        if (!inField && !naming)
            return false;
        key->accept();
        return true;
    }
    // A key press none of the widgets on its way used. A text field outside the naming row keeps its keys.
    if (!naming || (inField && !insideNamingRow(focus)))
        return false;
    key->accept();
    if (keyRole == Role::confirm)
        m_session.commitSpeakerRename();
    else
        m_session.cancelSpeakerEdit();
    return true;
}

}  // namespace vesk
