# Shared target helpers: warnings, precompiled headers and the test registration every subsystem uses.

function(vesk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VESK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# The precompiled header is compiled twice per build rather than once per target: once as libraries compile
# (-fPIC) and once as programs compile (-fPIE), since GCC rejects a precompiled header made with the other of the
# two. Every library reuses the first, every program (the application, tests, benchmarks) the second. CMake passes
# -Winvalid-pch with the header, so a target whose flags stop matching says so instead of silently compiling slower.
# libpulse and the threaded FFTW ask their users for -D_REENTRANT; every translation unit gets it, so that one
# precompiled header fits them all (glibc treats the macro as always set).
add_compile_definitions(_REENTRANT)
set(VESK_PCH_HEADER ${PROJECT_SOURCE_DIR}/cmake/VeskPch.h)
add_library(vesk_pch_library STATIC ${PROJECT_SOURCE_DIR}/cmake/VeskPchLibrary.cpp)
add_executable(vesk_pch_program ${PROJECT_SOURCE_DIR}/cmake/VeskPchProgram.cpp)
foreach(owner vesk_pch_library vesk_pch_program)
  target_link_libraries(${owner} PRIVATE Qt6::Core)
  target_precompile_headers(${owner} PRIVATE ${VESK_PCH_HEADER})
  set_target_properties(${owner} PROPERTIES AUTOMOC OFF)
  vesk_warnings(${owner})
endforeach()

# vesk_reuse_precompiled_header(<target>): the shared precompiled header of the target's kind.
function(vesk_reuse_precompiled_header target)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_precompile_headers(${target} REUSE_FROM vesk_pch_program)
  else()
    target_precompile_headers(${target} REUSE_FROM vesk_pch_library)
  endif()
endfunction()

# vesk_optimize_fully(<target>): full optimisation for numeric code even in the instrumented tree, which otherwise
# compiles at -Og; its tests run whole recognitions and would take many times as long. The shared precompiled
# header is made at -Og, and GCC 12 crashes optimising at -O2 over it, so such a target parses its headers itself.
function(vesk_optimize_fully target)
  if(VESK_SANITIZE)
    target_compile_options(${target} PRIVATE -O2)
    set_target_properties(${target} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
  endif()
endfunction()

# The meeting tests' sources still define file-local helpers under shared names (their speaker model folder among
# them), so that program compiles file by file.
set(VESK_UNBATCHED_TARGETS test_meeting)

# vesk_compile_in_batches(<target>): with VESK_UNITY_BUILD, the target's sources compile a few to a translation
# unit, so that the headers they share are parsed, and their inline code instrumented and described for the
# debugger, once per batch instead of once per file. It is for a build made once from nothing (CI's instrumented
# tree): a developer's edit would recompile the whole batch, and the compiler cache would miss on it. Sources of
# one target must then not define the same file-local name twice. GCC takes a batched source for a header and
# warns when a coroutine's frame there holds a type of the source's anonymous namespace (an ODR hazard in a real
# header); each source is still compiled exactly once, so that warning is off in batches.
function(vesk_compile_in_batches target)
  if(VESK_UNITY_BUILD AND NOT target IN_LIST VESK_UNBATCHED_TARGETS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VESK_UNITY_BATCH_SIZE})
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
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
  vesk_reuse_precompiled_header(vesk_${name})
  vesk_compile_in_batches(vesk_${name})
endfunction()

# vesk_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# One test program per subsystem and one ctest entry per program: a program starts the real components it needs
# (PulseAudio, Xvfb, a keyring) once, in a gtest environment, and ctest runs the programs in parallel.
function(vesk_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(test_${name} ${ARG_SOURCES})
  # Beside the program, so that the shipped data is found the way the program finds it.
  set_target_properties(test_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VESK_BUILD_BINDIR})
  add_dependencies(test_${name} vesk_shipped_data)
  target_link_libraries(test_${name} PRIVATE ${ARG_LIBS} vesk_testsupport GTest::gtest GTest::gmock)
  vesk_warnings(test_${name})
  vesk_reuse_precompiled_header(test_${name})
  vesk_compile_in_batches(test_${name})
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
  vesk_reuse_precompiled_header(bench_${name})
endfunction()
