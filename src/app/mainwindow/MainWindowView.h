#pragma once

#include "app/mainwindow/MainWindowSection.h"
#include "app/mainwindow/MainWindowServices.h"

#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QListWidget;
class QPushButton;
class QVBoxLayout;

namespace vesk {

class SessionSheet;
class SidebarRowView;

// The main window's content: a sidebar of the eight sections with their live indicators and the account footer,
// and a detail column showing the selected section's pane. It follows section requests made anywhere in the
// program, runs the session's appearance preparation each time it is shown and hosts the model set-up and
// task sheets. Of its state it keeps only its place between launches: a new view starts on the home section,
// where the window was last (inside the screen as it is now).
class MainWindowView : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize minimumContentSize{860, 560};
    static constexpr int sidebarMinimumWidth = 180;
    static constexpr int sidebarMaximumWidth = 260;
    static constexpr int sidebarDefaultWidth = 210;
    static constexpr int createTaskSheetWidth = 360;

    explicit MainWindowView(const MainWindowServices& services, QWidget* parent = nullptr);
    ~MainWindowView() override;

    MainWindowSection selection() const { return m_selection; }
    void setSelection(MainWindowSection section);

    // The pane now in the detail column, and the title shown above it.
    QWidget* currentPane() const { return m_pane; }
    QString navigationTitle() const;
    SidebarRowView* sidebarRow(MainWindowSection section) const { return m_rows.value(section); }
    QWidget* accountFooter() const { return m_footer; }
    SessionSheet* modelSetupSheet() const { return m_modelSheet; }
    SessionSheet* createTaskSheet() const { return m_taskSheet; }

signals:
    // Each time the window is shown, before its section and sheets are brought up to date: the application
    // registers its window openers on it, so they are there whenever the window is on screen.
    void appearing();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeOnScreen();
    void rememberGeometry() const;
    QWidget* buildSidebar();
    void refreshSidebar();
    void refreshFooter();
    // Takes a pending section request, if there is one.
    void applyPendingSection();
    QWidget* makePane(MainWindowSection section);
    QWidget* makeDictationPane();

    MainWindowServices m_services;
    MainWindowSection m_selection = MainWindowSection::home;
    QListWidget* m_sidebar = nullptr;
    QHash<MainWindowSection, SidebarRowView*> m_rows;
    QWidget* m_footer = nullptr;
    QVBoxLayout* m_footerLayout = nullptr;
    QLabel* m_title = nullptr;
    QVBoxLayout* m_detailLayout = nullptr;
    QPointer<QWidget> m_pane;
    SessionSheet* m_modelSheet = nullptr;
    SessionSheet* m_taskSheet = nullptr;
    // Saves the place once the user has stopped moving or sizing the window.
    QTimer m_geometrySave;
};

}  // namespace vesk
