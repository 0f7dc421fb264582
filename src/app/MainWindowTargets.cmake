# The main window's content: the sidebar of sections, the panes of the sections this shell owns and the seams
# for the panes and state objects of the subsystems that join later.
vesk_add_library(mainwindow
  SOURCES
    ActivityPane.cpp ActivityPane.h
    HomePane.cpp HomePane.h
    MainWindowNavigation.cpp MainWindowNavigation.h
    MainWindowRules.cpp MainWindowRules.h
    MainWindowSection.cpp MainWindowSection.h
    MainWindowServices.h
    MainWindowState.cpp MainWindowState.h
    MainWindowView.cpp MainWindowView.h
    NoteQueue.cpp NoteQueue.h
    NotesPane.cpp NotesPane.h
    PaneStyle.cpp PaneStyle.h
    RebuildingPane.cpp RebuildingPane.h
    RecentDictationCard.cpp RecentDictationCard.h
    SessionSheet.cpp SessionSheet.h
    SidebarRowView.cpp SidebarRowView.h
    TodayPane.cpp TodayPane.h
    TodayRules.cpp TodayRules.h
    TodayStore.cpp TodayStore.h
    TodayTaskRow.cpp TodayTaskRow.h
  LIBS vesk_core vesk_config vesk_service vesk_meeting vesk_dictation vesk_dictationviews vesk_speechviews
    Qt6::Widgets QCoro6::Core)
