#pragma once

#include <QWidget>

class QVBoxLayout;

namespace vesk {

class ScreenRecordingSession;

// "Recent recordings": one row per saved take, newest first, with "Edit" and "Delete". Hidden while there is no
// saved take; the rows follow the session's list.
class ScreenRecordingDraftList : public QWidget {
    Q_OBJECT
public:
    explicit ScreenRecordingDraftList(ScreenRecordingSession& session, QWidget* parent = nullptr);

private:
    void refresh();

    ScreenRecordingSession& m_session;
    QWidget* m_rows = nullptr;
};

}  // namespace vesk
