# Installs the build into a fresh prefix and checks what a user gets: the program, which finds every library it
# links (OpenBLAS is not among them: the recogniser opens it by its full path at start-up), its desktop entry naming
# the installed program, its icon, and the same shipped data the build tree holds beside its own bin/.
foreach(variable BUILD_DIR PREFIX)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}): ${errors}")
endif()

set(program ${PREFIX}/bin/vesk-assistant)
foreach(file bin/vesk-assistant share/applications/zz.vesk.VeskAssistant.desktop
    share/icons/hicolor/scalable/apps/zz.vesk.VeskAssistant.svg share/vesk-assistant/sections/settings.svg)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "the install lacks ${file}")
  endif()
endforeach()

execute_process(COMMAND ldd ${program} OUTPUT_VARIABLE libraries RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR libraries MATCHES "not found")
  message(FATAL_ERROR "the installed program does not find its libraries:\n${libraries}")
endif()

file(READ ${PREFIX}/share/applications/zz.vesk.VeskAssistant.desktop entry)
string(FIND "${entry}" "\nExec=${program} %u\n" exec)
if(exec EQUAL -1 OR NOT entry MATCHES "\nIcon=zz.vesk.VeskAssistant\n")
  message(FATAL_ERROR "the installed desktop entry does not name the program and its icon:\n${entry}")
endif()

function(shipped_files tree out)
  file(GLOB_RECURSE files RELATIVE ${tree}/share/vesk-assistant ${tree}/share/vesk-assistant/*)
  list(SORT files)
  set(${out} "${files}" PARENT_SCOPE)
endfunction()
shipped_files(${BUILD_DIR} built)
shipped_files(${PREFIX} shipped)
if(NOT shipped OR NOT built STREQUAL shipped)
  message(FATAL_ERROR "the build tree and the install ship different data:\n${built}\n${shipped}")
endif()
if(NOT shipped MATCHES "parameters.json")
  message(FATAL_ERROR "the shipped data lacks the speaker models: ${shipped}")
endif()

file(REMOVE_RECURSE ${PREFIX})
