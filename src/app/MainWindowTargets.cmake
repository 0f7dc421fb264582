# The main window's content: the sidebar of sections, the panes of the sections this shell owns and the seams
# for the panes and state objects of the subsystems that join later.
vesk_add_library(mainwindow
  SOURCES
    AboutSettingsSection.cpp AboutSettingsSection.h
    AccountSettingsSection.cpp AccountSettingsSection.h
    ActivityPane.cpp ActivityPane.h
    AdvancedSettingsSection.cpp AdvancedSettingsSection.h
    CalendarSettingsSection.cpp CalendarSettingsSection.h
    DictationSettingsSection.cpp DictationSettingsSection.h
    GeneralSettingsSection.cpp GeneralSettingsSection.h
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
    SettingsSaveRow.cpp SettingsSaveRow.h
    SettingsServices.h
    SettingsView.cpp SettingsView.h
    SidebarRowView.cpp SidebarRowView.h
    TodayPane.cpp TodayPane.h
    TodayRules.cpp TodayRules.h
    TodayStore.cpp TodayStore.h
    TodayTaskRow.cpp TodayTaskRow.h
    TranscriptionLanguageSettingsSection.cpp TranscriptionLanguageSettingsSection.h
    UsageSettingsSection.cpp UsageSettingsSection.h
  LIBS vesk_core vesk_config vesk_service vesk_meeting vesk_dictation vesk_dictationdesktop vesk_dictationviews
    vesk_speechviews vesk_speechtextviews
    Qt6::Widgets QCoro6::Core)
