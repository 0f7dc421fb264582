# The main window and its panes, offscreen, over a real session with the Secret Service.
vesk_add_test(mainwindow
  SOURCES
    MainWindowFixture.cpp MainWindowFixture.h
    MainWindowRulesTests.cpp
    MainWindowViewTests.cpp
    MainWindowPaneTests.cpp
    MainWindowScreenshotTests.cpp
  LIBS vesk_mainwindow vesk_platformlinux)

# Pictures of the main window on each section, taken on a private X server by the test above.
add_executable(mainwindow_screenshots MainWindowScreenshots.cpp)
target_link_libraries(mainwindow_screenshots PRIVATE vesk_mainwindow vesk_platformlinux)
# The program's choice of desktop services, from the tests' support.
target_include_directories(mainwindow_screenshots PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
set_target_properties(mainwindow_screenshots PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VESK_BUILD_BINDIR})
vesk_warnings(mainwindow_screenshots)
add_dependencies(test_mainwindow mainwindow_screenshots vesk_shipped_data)

# The today store and pane and the settings form, offscreen, against the local fake web service.
vesk_add_test(todaysettings
  SOURCES
    MainWindowFixture.cpp MainWindowFixture.h
    TodayTestSupport.h
    TodayPaneTests.cpp
    TodayRulesTests.cpp
    TodayStoreTests.cpp
  LIBS vesk_mainwindow vesk_platformlinux)

# The settings form over a real session and a dictation service on the dictation test fakes.
vesk_add_test(settingsform
  SOURCES
    MainWindowFixture.cpp MainWindowFixture.h
    SettingsViewTests.cpp
    ${PROJECT_SOURCE_DIR}/tests/dictation/DictationFakes.cpp
    ${PROJECT_SOURCE_DIR}/tests/dictation/DictationTestSupport.cpp
    ${PROJECT_SOURCE_DIR}/tests/audio/FakeAudioSystem.cpp
  LIBS vesk_settings vesk_speechtestsupport vesk_whisper vesk_platformlinux)
target_include_directories(test_settingsform PRIVATE ${PROJECT_SOURCE_DIR}/tests/dictation
  ${PROJECT_SOURCE_DIR}/tests/audio ${PROJECT_SOURCE_DIR}/tests/speech/engine)
