#pragma once

#include "service/VeskAccountRecords.h"

#include <QList>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vesk {

class TranscriptWindowView;

// The meeting's title and date, bound to the session's properties, and its workspace and client, bound to the
// session's TaskDraft: the two fields store every keystroke as typed, the workspace and client menus write the
// chosen ids, and a client choice is remembered as the workspace's most recent one. The menus follow the lists'
// load states (a loading row, a message with "Retry"); the fields are never rebuilt while the user types.
class MeetingDetailsBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr int dateColumnWidth = 130;

    explicit MeetingDetailsBlock(TranscriptWindowView& view, QWidget* parent = nullptr);

    // The clients of the selected workspace listed in the "Recent" section, most recent first.
    QList<VeskClientOption> recentClients() const;

    QLineEdit* titleField() const { return m_title; }
    QLineEdit* dateField() const { return m_date; }
    // The menus while they are shown; null otherwise.
    QComboBox* workspaceMenu() const;
    QComboBox* clientMenu() const;

private:
    void rebuildWorkspaceColumn();
    void rebuildClientColumn();
    void syncFields();
    void syncHint();
    void rememberRecentClient();

    TranscriptWindowView& m_view;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_date = nullptr;
    QVBoxLayout* m_workspaceColumn = nullptr;
    QWidget* m_clientColumnHolder = nullptr;
    QVBoxLayout* m_clientColumn = nullptr;
    QLabel* m_hint = nullptr;
};

}  // namespace vesk
