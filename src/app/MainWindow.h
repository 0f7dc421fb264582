#pragma once

#include <QMainWindow>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace vesk {

class TranscriptionSession;

// The application's main window: a sidebar of sections beside the selected section's pane, and the session's
// sign-in state with the sign-in button below the sidebar.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(TranscriptionSession& session, QWidget* parent = nullptr);

    // Adds a section to the sidebar; the first one added is selected.
    void addSection(const QString& title, QWidget* pane);
    int sectionCount() const;
    void selectSection(const QString& title);
    QString selectedSection() const;

    // Shows, restores and raises the window (tray click, second launch, notification action).
    void bringToFront();

private:
    void updateAccount();

    TranscriptionSession& m_session;
    QListWidget* m_sidebar = nullptr;
    QStackedWidget* m_panes = nullptr;
    QLabel* m_accountLabel = nullptr;
    QPushButton* m_signInButton = nullptr;
};

}  // namespace vesk
