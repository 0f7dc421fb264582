# Shared target helpers: warnings, precompiled headers and the test registration every subsystem uses.

function(vesk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VESK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# vesk_add_library(<name> SOURCES ... [LIBS ...])
# Creates the static library vesk_<name> whose headers are included as "<name>/Header.h".
function(vesk_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(compiled ${ARG_SOURCES})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(NOT compiled)
    # A subsystem whose folder has no sources yet still exists as a target others can name.
    add_library(vesk_${name} INTERFACE)
    target_include_directories(vesk_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(vesk_${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(vesk_${name} STATIC ${ARG_SOURCES})
  target_include_directories(vesk_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(vesk_${name} PUBLIC ${ARG_LIBS})
  vesk_warnings(vesk_${name})
  target_precompile_headers(vesk_${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/VeskPch.h)
endfunction()

# vesk_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# One test program per subsystem and one ctest entry per program: a program starts the real components it needs
# (PulseAudio, Xvfb, a keyring) once, in a gtest environment, and ctest runs the programs in parallel.
function(vesk_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} vesk_testsupport GTest::gtest GTest::gmock)
  vesk_warnings(test_${name})
  target_precompile_headers(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/VeskPch.h)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND test_${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS "${name};${ARG_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VESK_SOURCE_DIR=${PROJECT_SOURCE_DIR};VESK_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# vesk_add_bench(<name> SOURCES ... [LIBS ...]): a Google Benchmark program, never run by ctest.
function(vesk_add_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
  vesk_warnings(bench_${name})
endfunction()
